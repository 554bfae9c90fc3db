// SPDX-License-Identifier: MIT
#pragma once
// Turns a frame into the 720 x 400 picture the VGA text mode shows.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/cell_look.h"

namespace kelp {

inline constexpr int cell_width = 9;  // the font's 8 columns and the ninth
inline constexpr int cell_height = 16;
inline constexpr int frame_width = screen_columns * cell_width;  // 720
inline constexpr int frame_height = screen_rows * cell_height;   // 400

// Keeps the picture of the last frame (720 * 400 ARGB values, row by row) and redraws only
// the cells whose look changed.
class FrameRenderer {
 public:
  struct Rows {
    int first = 0, count = 0;  // text rows redrawn; count 0 when nothing changed
  };
  FrameRenderer() : pixels_(static_cast<size_t>(frame_width) * frame_height) {}
  Rows render(const Frame& frame);
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  void invalidate() { valid_ = false; }

 private:
  std::vector<uint32_t> pixels_;
  std::array<CellLook, screen_columns * screen_rows> drawn_{};
  bool valid_ = false;
  bool cursor_drawn_ = false;
  std::shared_ptr<const FontBits> font_;
  HardwareCursor cursor_;
};

}  // namespace kelp
