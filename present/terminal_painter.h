#pragma once
// Frames to terminal escape codes: code page 437 as Unicode, DAC colours as truecolor
// or the nearest of 256, only the cells whose look changed since the last frame.

#include <array>
#include <cstdint>
#include <string>

#include "console/frame.h"

namespace kelp {

// Nearest colour of the xterm 256-colour palette (its cube and grey ramp).
int nearest_xterm_colour(uint32_t rgb);

class TerminalPainter {
 public:
  explicit TerminalPainter(bool truecolor) : truecolor_(truecolor) {}
  // Escape codes that bring a terminal of `cols` x `rows` from the last painted frame
  // to `frame`; the picture sits centred, the rest in the border colour.
  std::string paint(const Frame& frame, int cols, int rows);
  void invalidate() { valid_ = false; }

 private:
  struct Cell {
    char32_t glyph;
    uint32_t fg, bg;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  void colour(std::string& out, uint32_t fg, uint32_t bg);

  bool truecolor_;
  bool valid_ = false;
  int cols_ = 0, rows_ = 0;
  uint32_t border_ = 0;
  std::array<Cell, 80 * 25> drawn_{};
  uint32_t current_fg_ = 0, current_bg_ = 0;
  bool colour_known_ = false;
};

}  // namespace kelp
