// SPDX-License-Identifier: MIT
// The card's analogue side: its DAC holds each 8-bit sample until the next, and a fixed output
// filter rounds off the steps. Both are linear and the held signal is constant between the
// card's sample times, so the filter's output is computed exactly at whatever times it is
// sampled: no intermediate rate, no resampling.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "music/card_mix.h"

namespace kelp {

// The Sound Blaster 2.0's fixed 2nd-order output low-pass after the DAC. The cut-off is the
// figure emulations of the card give it, not one measured here on a board; tests/card_stages_test.cpp
// holds the output's response to it.
inline constexpr double card_lowpass_hz = 4'800.0;

// The DAC's hold and the output filter, a 2nd-order Butterworth low-pass (-3 dB at its cut-off,
// 12 dB an octave above), sampled `rate` times a second. It takes card_mix_rate mix samples a
// second, each one the DAC's level from its own start time on.
class CardOutput {
 public:
  // Fills the whole block with the mix's next samples.
  using Refill = std::function<void(std::span<uint8_t> block)>;

  CardOutput(int rate, Refill refill);
  // The output's next out.size() samples, -1..1.
  void play(std::span<float> out);

 private:
  using Vector = std::array<double, 2>;

  // The filter's state, its output and that output's rate of change, `units` after it left
  // (1, 0) with no input; `units` at most one output period.
  Vector free_response(int units) const;
  float next_level();

  Refill refill_;
  // Time in units of 1 / (card_mix_rate x rate) seconds, so that both clocks tick in whole units.
  int output_period_;
  int mix_period_;
  std::array<Vector, 2> step_{};  // the state's change over one output period: rows of the matrix
  Vector settle_{};               // and what a steady level adds to it over that period
  // The poles' motion, e^(pole x units), as a product of a coarse and a fine step.
  static constexpr int fine_bits = 6;
  std::array<std::complex<double>, (card_mix_rate >> fine_bits) + 1> coarse_{};
  std::array<std::complex<double>, 1 << fine_bits> fine_{};
  std::array<uint8_t, 256> block_{};  // mixed at a time: about 12 ms, the granularity of a volume change
  size_t taken_ = block_.size();
  int until_change_ = 0;  // from the next output sample's time to the next mix sample's start
  double level_ = 0.0;    // the DAC's level now
  Vector state_{};        // the output and its rate of change (per unit of phase) now
};

}  // namespace kelp
