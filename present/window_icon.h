// SPDX-License-Identifier: MIT
#pragma once
// The window's icon: the desktop icon's picture, drawn at build time by dist/icon_main.cpp.

#include <cstdint>

namespace kelp {

extern const int window_icon_size;         // square, in pixels
extern const uint32_t window_icon_argb[];  // window_icon_size² pixels, row by row, alpha kept

}  // namespace kelp
