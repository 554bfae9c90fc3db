// SPDX-License-Identifier: MIT
#pragma once
// How one text cell looks at one frame, and whether two frames look alike: the single
// rule every output (window, terminal, recorder, page) draws by.

#include <cstdint>

#include "console/frame.h"

namespace kelp {

struct Rgb {
  uint8_t red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A 6-bit DAC component to 8 bits, rounded so that 63 is 255 and 42 is 170.
constexpr uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>((255 * (v & 0x3F) + 31) / 63); }
constexpr Rgb rgb_of(DacColor c) { return {dac_to_8bit(c.red), dac_to_8bit(c.green), dac_to_8bit(c.blue)}; }
constexpr uint32_t argb_of(Rgb c) {
  return 0xFF000000u | static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

struct CellLook {
  uint8_t glyph;  // code page 437
  bool hidden;    // blinking, in the phase that shows only the background
  Rgb foreground, background;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// Row and column 1-based. Attribute bit 7 blinks, or brightens the background when the
// attribute controller has blinking off; colours pass through the attribute palette to the DAC.
CellLook cell_look(const Frame& frame, int row, int column);

// A cell's colours as text colour numbers (foreground 0..15, background 0..7), for an
// output that draws by numbers and sets their colours apart (a 16-colour console, which
// has no bright backgrounds: with blinking off it shows the dark ones).
struct CellColours {
  uint8_t foreground, background;
};
CellColours cell_colours(const Frame& frame, int row, int column);
// The colour text colour `number` (0..15) shows now, through the attribute palette and the DAC.
Rgb text_colour(const Frame& frame, int number);

// The overscan border: attribute palette register 0's DAC entry, as the mode set leaves it.
Rgb border_colour(const Frame& frame);

// The hardware cursor blinks every 8 frames and is drawn only when the program shows it;
// scan lines start_line..end_line (at most 15) of its cell, in that cell's foreground.
bool cursor_lit(const Frame& frame);

// Whether two frames look the same on the screen.
bool looks_same(const Frame& a, const Frame& b);

}  // namespace kelp
