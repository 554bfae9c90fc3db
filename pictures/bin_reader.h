// SPDX-License-Identifier: MIT
#pragma once
// BIN: character and attribute bytes, row after row, as the text buffer holds them.

#include <cstdint>
#include <span>

#include "pictures/picture.h"

namespace kelp::pictures {

// The width comes from the SAUCE record, else 80. Throws PictureError naming the byte offset.
Picture read_bin(std::span<const uint8_t> file);

// Rows of `width` cells from character/attribute pairs; a short last row is filled with
// blank cells. Shared with XBin's uncompressed data.
art::Picture cells_from_pairs(std::span<const uint8_t> pairs, int width, size_t first_byte);

}  // namespace kelp::pictures
