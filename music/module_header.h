// SPDX-License-Identifier: MIT
#pragma once
// The block the engine fills with the module's GDM header.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelp {

struct ModuleHeader {
  static constexpr int size = 157;
  static constexpr int pan_map_offset = 81;
  static constexpr int channels = 32;
  std::array<uint8_t, size> bytes{};

  uint8_t pan(int channel) const { return bytes[static_cast<size_t>(pan_map_offset + channel - 1)]; }  // 1..32
};

// Channels whose pan-map byte is not 255, in use by the module.
int16_t count_channels(const ModuleHeader& header);

}  // namespace kelp
