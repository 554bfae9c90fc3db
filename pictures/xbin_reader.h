// SPDX-License-Identifier: MIT
#pragma once
// XBin: a header with the picture's size, then optionally its palette and font, then
// its cells, raw or run-length compressed.

#include <cstdint>
#include <span>

#include "pictures/picture.h"

namespace kelp::pictures {

inline constexpr int max_xbin_width = 1000;

// Throws PictureError naming the byte offset.
Picture read_xbin(std::span<const uint8_t> file);

}  // namespace kelp::pictures
