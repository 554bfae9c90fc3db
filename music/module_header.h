// SPDX-License-Identifier: MIT
#pragma once
// The block the engine fills with the module's GDM header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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
// The same, read from the start of a module's file; a file cut short lists no channel past its end.
int16_t count_channels(std::span<const uint8_t> module);

}  // namespace kelp
