// SPDX-License-Identifier: MIT
#pragma once
// A picture as the scene's formats give it: the cells, and how the artist meant them to
// be seen (bright backgrounds, a palette, a font of its own).

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/art_source.h"

namespace kelp::pictures {

// 16 colours of three 6-bit DAC levels, red, green, blue.
using Palette = std::array<uint8_t, 48>;

struct Font {
  int height = 16;            // scan lines per glyph
  std::vector<uint8_t> bits;  // 256 glyphs of `height` bytes, bit 7 leftmost
};

struct Picture {
  art::Picture cells;  // every row as long as the picture is wide, unless it is our own .art
  bool ice = false;    // attribute bit 7 is a bright background, not blinking
  std::optional<Palette> palette;
  std::optional<Font> font;
};

// One line naming the place in the file (a byte offset); the caller adds the file name.
struct PictureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Taller pieces exist, but not this tall: the readers stop there rather than fill memory.
inline constexpr int max_rows = 4000;

// The attribute a cell gets where a picture leaves it unwritten: light grey on black.
inline constexpr art::Cell blank_cell{0x20, 0x07};

}  // namespace kelp::pictures
