// SPDX-License-Identifier: MIT
#pragma once
// The 8x16 code page 437 glyphs of the VGA text mode: 16 rows of 8 pixels per character.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelp {

extern const std::array<uint8_t, 4096> vga_font;

// Whether pixel (x 0..8, y 0..15) of a 9-pixel-wide cell is lit: the ninth column
// repeats the eighth for the line-drawing characters 0xC0..0xDF and is blank otherwise.
// `font`: 256 glyphs of 16 lines in the same form, or null for the VGA's own.
inline bool glyph_pixel(uint8_t ch, int x, int y, const uint8_t* font = nullptr) {
  const uint8_t bits =
      (font != nullptr ? font : vga_font.data())[static_cast<size_t>(ch) * 16 + static_cast<size_t>(y)];
  if (x == 8) return ch >= 0xC0 && ch <= 0xDF && (bits & 1) != 0;
  return (bits & (0x80 >> x)) != 0;
}

}  // namespace kelp
