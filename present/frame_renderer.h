#pragma once
// Turns a frame into the 720 x 400 picture the VGA text mode shows.

#include <cstdint>
#include <vector>

#include "console/frame.h"

namespace kelp {

inline constexpr int frame_width = 720;
inline constexpr int frame_height = 400;

// A 6-bit DAC component to 8 bits.
constexpr uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>((255 * (v & 0x3F) + 31) / 63); }
constexpr uint32_t dac_to_argb(DacColor c) {
  return 0xFF000000u | static_cast<uint32_t>(dac_to_8bit(c.red)) << 16 |
         static_cast<uint32_t>(dac_to_8bit(c.green)) << 8 | dac_to_8bit(c.blue);
}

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
  struct Look {
    uint8_t character;
    bool hidden;
    uint32_t fg, bg;
    friend bool operator==(const Look&, const Look&) = default;
  };
  std::vector<uint32_t> pixels_;
  std::array<Look, 80 * 25> drawn_{};
  bool valid_ = false;
  bool cursor_drawn_ = false;
  HardwareCursor cursor_;
};

// Whether two frames look the same on the screen.
bool looks_same(const Frame& a, const Frame& b);

}  // namespace kelp
