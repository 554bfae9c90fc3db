// SPDX-License-Identifier: MIT
// The card's stages chained: the resampler pulls, the mix and the output stage follow.

#include "music/card_sound.h"

namespace kelp {

CardSound::CardSound(xmp_context context, int channels, int output_rate)
    : context_(context),
      mix_(channels),
      resampler_(card_dac_rate, output_rate, [this](std::vector<float>& dac) { fill(dac); }) {}

void CardSound::render(int volume, std::span<float> out) {
  volume_ = volume;
  resampler_.read(out);
}

void CardSound::fill(std::vector<float>& dac) {
  mix_.mix(context_, volume_, block_);
  output_.play(block_, dac);
}

}  // namespace kelp
