// SPDX-License-Identifier: MIT
#pragma once
// Frames to terminal escape codes: code page 437 as Unicode, DAC colours as truecolor
// or the nearest of 256, only the cells whose look changed since the last frame. On the
// Linux console the sixteen text colours are drawn by number and the console's own
// palette is set to what the DAC shows, so fades are exact there.

#include <array>
#include <cstdint>
#include <string>

#include "console/frame.h"

namespace kelp {

// Nearest colour of the xterm 256-colour palette (its cube and grey ramp).
int nearest_xterm_colour(uint32_t rgb);

enum class TerminalColours { palette256, truecolor, console16 };

// The Linux console's palette back to its defaults.
inline constexpr char console_palette_reset[] = "\x1b]R";

class TerminalPainter {
 public:
  explicit TerminalPainter(TerminalColours colours) : colours_(colours) {}
  // Escape codes that bring a terminal of `cols` x `rows` from the last painted frame
  // to `frame`; the picture sits centred, the rest in the border colour.
  std::string paint(const Frame& frame, int cols, int rows);
  void invalidate() {
    valid_ = false;
    palette_known_ = false;
  }

 private:
  struct Cell {
    char32_t glyph;
    uint32_t fg, bg;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  void colour(std::string& out, uint32_t fg, uint32_t bg);
  bool console_palette(std::string& out, const Frame& frame);  // true when it changed

  TerminalColours colours_;
  std::array<uint32_t, 16> palette_{};
  bool palette_known_ = false;
  bool valid_ = false;
  int cols_ = 0, rows_ = 0;
  uint32_t border_ = 0;
  std::array<Cell, 80 * 25> drawn_{};
  uint32_t current_fg_ = 0, current_bg_ = 0;
  bool colour_known_ = false;
};

}  // namespace kelp
