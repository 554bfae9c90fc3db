#pragma once
// Turns a frame into the 720 x 400 picture the VGA text mode shows.

#include <cstdint>
#include <span>

#include "console/frame.h"

namespace kelp {

inline constexpr int frame_width = 720;
inline constexpr int frame_height = 400;

// A 6-bit DAC component to 8 bits.
constexpr uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>((255 * (v & 0x3F) + 31) / 63); }
constexpr uint32_t dac_to_argb(DacColor c) {
  return 0xFF000000u | static_cast<uint32_t>(dac_to_8bit(c.red)) << 16 | static_cast<uint32_t>(dac_to_8bit(c.green)) << 8 |
         dac_to_8bit(c.blue);
}

// `pixels` holds 720 * 400 ARGB values, row by row.
void render_frame(const Frame& frame, std::span<uint32_t> pixels);

// Whether two frames look the same on the screen.
bool looks_same(const Frame& a, const Frame& b);

}  // namespace kelp
