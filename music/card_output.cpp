// SPDX-License-Identifier: MIT
// The DAC's hold and the output filter, at the DAC's rate.

#include "music/card_output.h"

#include <cmath>
#include <numbers>

namespace kelp {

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
  for (float& s : samples) s = next(s);
  settle();
}

CardOutput::CardOutput() : filter_(card_lowpass_hz, card_dac_rate) {}

void CardOutput::play(std::span<const uint8_t> mix, std::vector<float>& out) {
  // Held and filtered in one pass, straight into room made beforehand: the audio callback's
  // largest share of work that is ours.
  const size_t from = out.size();
  out.resize(from + DacHold::most_ticks(mix.size()));
  float* end = out.data() + from;
  hold_.hold(mix, [this, &end](float level) { *end++ = filter_.next(level); });
  filter_.settle();
  out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace kelp
