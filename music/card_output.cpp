// SPDX-License-Identifier: MIT
// The DAC's hold and the output filter, at the DAC's rate.

#include "music/card_output.h"

#include <cmath>
#include <numbers>

#include "music/card_mix.h"

namespace kelp {

void DacHold::hold(std::span<const uint8_t> mix, std::vector<float>& dac) {
  for (const uint8_t sample : mix) {
    const float level = static_cast<float>(static_cast<int>(sample) - card_silence) / 128.0f;
    for (; phase_ < card_dac_rate; phase_ += card_mix_rate) dac.push_back(level);
    phase_ -= card_dac_rate;
  }
}

LowPass::LowPass(double cutoff_hz, double rate_hz) {
  // Bilinear transform with the cut-off prewarped, so -3 dB lands exactly on it.
  const double k = std::tan(std::numbers::pi * cutoff_hz / rate_hz);
  const double q = std::numbers::sqrt2 / 2;
  const double norm = 1.0 / (1.0 + k / q + k * k);
  b0_ = k * k * norm;
  b1_ = 2.0 * b0_;
  b2_ = b0_;
  a1_ = 2.0 * (k * k - 1.0) * norm;
  a2_ = (1.0 - k / q + k * k) * norm;
}

void LowPass::run(std::span<float> samples) {
  // Direct form I: the newest output enters through one multiply and subtract, so the
  // recursion, which no core can run ahead of, is as short as it can be.
  for (float& s : samples) {
    const double x = s;
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a2_ * y2_ - a1_ * y1_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    s = static_cast<float>(y);
  }
  // A long silence would otherwise decay the state into denormals, which are slow.
  if (std::abs(y1_) < 1e-20 && std::abs(y2_) < 1e-20) y1_ = y2_ = 0.0;
}

CardOutput::CardOutput() : filter_(card_lowpass_hz, card_dac_rate) {}

void CardOutput::play(std::span<const uint8_t> mix, std::vector<float>& out) {
  const size_t from = out.size();
  hold_.hold(mix, out);
  filter_.run(std::span<float>(out).subspan(from));
}

}  // namespace kelp
