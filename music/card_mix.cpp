// SPDX-License-Identifier: MIT
// libxmp does the mixing; the scaling and the 8-bit rounding are the engine's, done here
// because libxmp's own 8-bit output scales only by powers of two.

#include "music/card_mix.h"

#include <algorithm>

namespace kelp {

namespace {

// Measured: with amplification 0 and player volume 100, libxmp's 16-bit mono mix puts one channel
// of a full-scale sample at full volume at +-4096, 32 per step of an 8-bit sample.
constexpr int xmp_full_channel = 4096;
constexpr int xmp_headroom_channels = 32768 / xmp_full_channel;

}  // namespace

int card_mix_divisor(int channels, int boost) { return std::max(1, std::clamp(channels, 0, 32) - std::max(boost, 0)); }

CardMix::CardMix(int channels, int boost)
    : divisor_(card_mix_divisor(channels, boost)), xmp_volume_(std::min(100, 100 * xmp_headroom_channels / divisor_)) {}

int CardMix::start(xmp_context context) const {
  const int started = xmp_start_player(context, card_mix_rate, XMP_FORMAT_MONO);
  if (started != 0) return started;
  xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
  xmp_set_player(context, XMP_PLAYER_AMP, 0);
  xmp_set_player(context, XMP_PLAYER_VOLUME, xmp_volume_);  // the music volume is applied in quantise()
  return 0;
}

void CardMix::mix(xmp_context context, int volume, std::span<uint8_t> out) {
  wide_.resize(out.size());
  if (xmp_play_buffer(context, wide_.data(), static_cast<int>(wide_.size() * sizeof(int16_t)), 0) != 0)
    std::fill(wide_.begin(), wide_.end(), int16_t{0});
  quantise(wide_, volume, out);
}

void CardMix::quantise(std::span<const int16_t> wide, int volume, std::span<uint8_t> out) const {
  // step = wide / (full channel x xmp volume / 100) x (128 / divisor) x (volume / 64), rounded to
  // nearest so that a faded mix settles on silence rather than half a step below it.
  // The numerator and denominator are whole numbers far below 2^53, and a quotient that is not
  // whole lies at least 1 / denominator from one, far beyond the division's rounding: its floor
  // in double is the exact floor, at a fraction of an integer division's cost a sample.
  const double scale = 200.0 * std::clamp(volume, 0, 64);
  const double half = double{xmp_full_channel / 2} * xmp_volume_ * divisor_;
  const double den = 2 * half;
  for (size_t i = 0; i < out.size() && i < wide.size(); ++i) {
    const double quotient = (wide[i] * scale + half) / den;
    auto step = static_cast<int>(quotient);  // toward zero: one less below zero unless whole
    step -= static_cast<double>(step) > quotient;
    out[i] = static_cast<uint8_t>(std::clamp(step, -128, 127) + card_silence);
  }
}

}  // namespace kelp
