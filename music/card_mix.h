// SPDX-License-Identifier: MIT
// The engine's software mix as the card was handed it: one channel of 8-bit unsigned samples
// at 22,222 Hz, libxmp mixing without interpolation, scaled by channel count and the music volume.
#pragma once

#include <xmp.h>

#include <cstdint>
#include <span>
#include <vector>

namespace kelp {

// The card's rate for the engine's rate 22: the DSP plays at 1 MHz / (256 - time constant)
// (Creative's Sound Blaster Series Hardware Programming Guide); 22 kHz asks for 211, a 45 us period.
inline constexpr int card_mix_rate = 22'222;
inline constexpr uint8_t card_silence = 0x80;

// What the engine divides the sum of the channels by: one share per channel in use (at most 32
// count) for boost 0, lessened by the boost, never below 1. So channels at full volume never clip.
int card_mix_divisor(int channels, int boost = 0);

class CardMix {
 public:
  explicit CardMix(int channels, int boost = 0);

  // Starts libxmp's player from the first order as this mix needs it; 0 or libxmp's error.
  int start(xmp_context context) const;
  // The next out.size() samples of the playing module at the music volume 0..64.
  void mix(xmp_context context, int volume, std::span<uint8_t> out);
  // libxmp's 16-bit mono mix, as start() sets it up, to the engine's 8-bit samples.
  void quantise(std::span<const int16_t> wide, int volume, std::span<uint8_t> out) const;

 private:
  int divisor_;
  int xmp_volume_;  // libxmp's player volume in percent: lowered only where the sum could clip inside libxmp
  std::vector<int16_t> wide_;
};

}  // namespace kelp
