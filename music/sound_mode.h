// SPDX-License-Identifier: MIT
#pragma once
// Which sound the engine makes of the module: the card's, or a modern tracker's.

namespace kelp {

enum class SoundMode {
  card,    // mono 8-bit at 22,222 Hz through the Sound Blaster 2.0's DAC and output filter
  modern,  // stereo, interpolated, at the device's rate
};

}  // namespace kelp
