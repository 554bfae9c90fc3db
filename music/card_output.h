// SPDX-License-Identifier: MIT
// The card's analogue side: its DAC holds each 8-bit sample over its own faster clock, and a
// fixed output filter rounds off the steps.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "music/card_mix.h"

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
  // Calls tick(level) for each DAC tick the mix samples in `mix` span, level -1..1.
  template <typename Tick>
  void hold(std::span<const uint8_t> mix, Tick&& tick) {
    for (const uint8_t sample : mix) {
      const float level = static_cast<float>(static_cast<int>(sample) - card_silence) / 128.0f;
      for (; phase_ < card_dac_rate; phase_ += card_mix_rate) tick(level);
      phase_ -= card_dac_rate;
    }
  }
  // Appends the DAC's samples for the mix samples in `mix`.
  void hold(std::span<const uint8_t> mix, std::vector<float>& dac) {
    hold(mix, [&dac](float level) { dac.push_back(level); });
  }
  // The most DAC ticks `samples` mix samples can span.
  static constexpr size_t most_ticks(size_t samples) { return samples * card_dac_rate / card_mix_rate + 1; }

 private:
  int phase_ = 0;  // the next DAC tick's time since the current mix sample, in units of 1 / (mix rate x DAC rate)
};

// Second-order (12 dB per octave) Butterworth low-pass, -3 dB at its cut-off.
class LowPass {
 public:
  LowPass(double cutoff_hz, double rate_hz);
  void run(std::span<float> samples);  // in place

  // One sample through the filter; settle() after a block.
  float next(float in) {
    // Direct form I: the newest output enters through one multiply and subtract, so the
    // recursion, which no core can run ahead of, is as short as it can be.
    const double x = in;
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a2_ * y2_ - a1_ * y1_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return static_cast<float>(y);
  }
  // A long silence would otherwise decay the state into denormals, which are slow.
  void settle() {
    if (std::abs(y1_) < 1e-20 && std::abs(y2_) < 1e-20) y1_ = y2_ = 0.0;
  }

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
