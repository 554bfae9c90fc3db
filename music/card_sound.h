// SPDX-License-Identifier: MIT
// The card's whole path for one run of the player: the engine's mix, the card's output stage
// and the device's rate, pulled in blocks of mono samples.
#pragma once

#include <xmp.h>

#include <array>
#include <cstdint>
#include <span>

#include "music/card_mix.h"
#include "music/card_output.h"
#include "music/card_resampler.h"

namespace kelp {

class CardSound {
 public:
  // `context` holds a loaded module; `channels` are those it uses.
  CardSound(xmp_context context, int channels, int output_rate);

  // Starts the module from its first order; 0 or libxmp's error.
  int start() { return mix_.start(context_); }
  bool ready() const { return resampler_.ready(); }
  // The next out.size() samples at the output rate, -1..1, at the music volume 0..64.
  void render(int volume, std::span<float> out);

 private:
  void fill(std::vector<float>& dac);

  xmp_context context_;
  int volume_ = 64;
  CardMix mix_;
  CardOutput output_;
  std::array<uint8_t, 256> block_{};  // mixed at a time: about 12 ms, the granularity of a volume change
  CardResampler resampler_;
};

}  // namespace kelp
