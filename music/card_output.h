// SPDX-License-Identifier: MIT
// The card's analogue side: its DAC holds each 8-bit sample over its own faster clock, and a
// fixed output filter rounds off the steps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelp {

// The rate the model holds the DAC's output at: 1 MHz / 22 (time constant 234, a 22 us period),
// near the card's 44 kHz top rate and above any rate the engine plays at.
inline constexpr int card_dac_rate = 45'454;
// The Sound Blaster 2.0's fixed 2nd-order output low-pass after the DAC. The cut-off is the
// figure emulations of the card give it, not one measured here on a board; tests/card_stages_test.cpp
// holds the filter's response to it.
inline constexpr double card_lowpass_hz = 4'800.0;

// Zero-order hold of the 22,222 Hz mix at the DAC's rate, carried across blocks.
class DacHold {
 public:
  // Appends the DAC's samples (-1..1) for the mix samples in `mix`.
  void hold(std::span<const uint8_t> mix, std::vector<float>& dac);

 private:
  int phase_ = 0;  // the next DAC tick's time since the current mix sample, in units of 1 / (mix rate x DAC rate)
};

// Second-order (12 dB per octave) Butterworth low-pass, -3 dB at its cut-off.
class LowPass {
 public:
  LowPass(double cutoff_hz, double rate_hz);
  void run(std::span<float> samples);  // in place

 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;  // the last two inputs and outputs
};

// The whole output stage: mix samples in, the card's output at the DAC's rate out.
class CardOutput {
 public:
  CardOutput();
  // Appends what the card puts out for `mix`.
  void play(std::span<const uint8_t> mix, std::vector<float>& out);

 private:
  DacHold hold_;
  LowPass filter_;
};

}  // namespace kelp
