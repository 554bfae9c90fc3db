// SPDX-License-Identifier: MIT
// The filter as the analogue circuit it models, in time scaled by its cut-off's angular
// frequency: y'' + sqrt(2) y' + y = level. Its free response has a closed form; a level held
// from some moment on adds a step response, so the output at each sample time is an exact sum.

#include "music/card_output.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kelp {

namespace {

// A pole of the filter, (-1 + i) / sqrt(2) in time scaled by the cut-off's angular frequency.
const std::complex<double> pole{-std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2};

}  // namespace

CardOutput::CardOutput(int rate, Refill refill)
    : refill_(std::move(refill)), output_period_(card_mix_rate), mix_period_(rate) {
  const double unit_phase = 2 * std::numbers::pi * card_lowpass_hz / (double{card_mix_rate} * rate);
  for (size_t k = 0; k < coarse_.size(); ++k)
    coarse_[k] = std::exp(pole * (static_cast<double>(k << fine_bits) * unit_phase));
  for (size_t k = 0; k < fine_.size(); ++k) fine_[k] = std::exp(pole * (static_cast<double>(k) * unit_phase));
  const Vector free = free_response(output_period_);
  // Rows of the matrix whose columns are the free responses from (1, 0) and from (0, 1); the
  // latter is the former's derivative, negated, as y'' = -y - sqrt(2) y'.
  step_ = {Vector{free[0], -free[1]}, Vector{free[1], free[0] + std::numbers::sqrt2 * free[1]}};
  settle_ = {1.0 - free[0], -free[1]};
}

CardOutput::Vector CardOutput::free_response(int units) const {
  // With z = e^(pole x phase): y = Re z + Im z and y' = -sqrt(2) Im z. The product is written
  // out: std::complex's checks for infinities cost more than the multiply.
  const std::complex<double> a = coarse_[static_cast<size_t>(units) >> fine_bits];
  const std::complex<double> b = fine_[static_cast<size_t>(units) & (fine_.size() - 1)];
  const double re = a.real() * b.real() - a.imag() * b.imag(), im = a.real() * b.imag() + a.imag() * b.real();
  return {re + im, -std::numbers::sqrt2 * im};
}

float CardOutput::next_level() {
  if (taken_ == block_.size()) {
    refill_(block_);
    taken_ = 0;
  }
  return static_cast<float>(static_cast<int>(block_[taken_++]) - card_silence) / 128.0f;
}

void CardOutput::play(std::span<float> out) {
  // Locals, so that they stay in registers across the refill, a call the compiler cannot see into.
  double y = state_[0], slope = state_[1], level = level_;
  int until_change = until_change_;
  const int period = output_period_;
  for (float& sample : out) {
    sample = static_cast<float>(y);
    // Over one output period the state decays toward the level held, and each mix sample that
    // starts within it adds its step's response from then on.
    double next_y = step_[0][0] * y + step_[0][1] * slope + settle_[0] * level;
    double next_slope = step_[1][0] * y + step_[1][1] * slope + settle_[1] * level;
    for (; until_change < period; until_change += mix_period_) {
      const double now = next_level();
      const Vector rest = free_response(period - until_change);
      next_y += (1.0 - rest[0]) * (now - level);
      next_slope -= rest[1] * (now - level);
      level = now;
    }
    until_change -= period;
    y = next_y;
    slope = next_slope;
  }
  state_ = {y, slope};
  level_ = level;
  until_change_ = until_change;
}

}  // namespace kelp
