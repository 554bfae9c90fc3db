// SPDX-License-Identifier: MIT
// The card's stages chained: the output stage pulls the mix a block at a time; below the
// direct rates libsoxr pulls the output stage.

#include "music/card_sound.h"

#include <vector>

namespace kelp {

namespace {
constexpr int resampled_from = 48'000;
constexpr size_t resampled_block = 256;  // output samples made for libsoxr at a time
}  // namespace

CardSound::CardSound(xmp_context context, int channels, int output_rate)
    : context_(context),
      mix_(channels),
      output_(output_rate >= card_direct_rate ? output_rate : resampled_from,
              [this](std::span<uint8_t> block) { mix_.mix(context_, volume_, block); }) {
  if (output_rate < card_direct_rate)
    resampler_ = std::make_unique<CardResampler>(resampled_from, output_rate, [this](std::vector<float>& out) {
      const size_t from = out.size();
      out.resize(from + resampled_block);
      output_.play(std::span(out).subspan(from));
    });
}

void CardSound::render(int volume, std::span<float> out) {
  volume_ = volume;
  if (resampler_)
    resampler_->read(out);
  else
    output_.play(out);
}

}  // namespace kelp
