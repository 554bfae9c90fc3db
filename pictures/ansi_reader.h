// SPDX-License-Identifier: MIT
#pragma once
// ANSI art: text with the escape sequences of DOS ANSI.SYS, as the scene's editors write it.

#include <cstdint>
#include <span>

#include "pictures/picture.h"

namespace kelp::pictures {

// Throws PictureError naming the byte offset.
Picture read_ansi(std::span<const uint8_t> file);

}  // namespace kelp::pictures
