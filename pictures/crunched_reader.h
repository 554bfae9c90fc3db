// SPDX-License-Identifier: MIT
#pragma once
// A crunched record read back into cells, as the decoder would draw it on a screen of
// 80 columns: the way pictures come out of an intro file again.

#include <cstdint>
#include <span>

#include "pictures/picture.h"

namespace kelp::pictures {

// Rows as far as drawn, as many as the record's height word says (at most 25, the
// screen's). Throws PictureError for a record whose length word does not match its bytes.
art::Picture read_crunched(std::span<const uint8_t> record);

}  // namespace kelp::pictures
