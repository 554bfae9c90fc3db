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

int64_t floor_div(int64_t n, int64_t d) { return n / d - ((n % d != 0) && ((n < 0) != (d < 0))); }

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
  const int64_t scale = 100 * std::clamp(volume, 0, 64);
  const int64_t den = int64_t{xmp_full_channel / 2} * xmp_volume_ * divisor_;
  for (size_t i = 0; i < out.size() && i < wide.size(); ++i) {
    const int64_t step = floor_div(2 * wide[i] * scale + den, 2 * den);
    out[i] = static_cast<uint8_t>(std::clamp<int64_t>(step, -128, 127) + card_silence);
  }
}

}  // namespace kelp
