// SPDX-License-Identifier: MIT
// The card's whole path for one run of the player: the engine's mix and the card's output
// stage at the device's rate, pulled in blocks of mono samples.
#pragma once

#include <xmp.h>

#include <cstdint>
#include <memory>
#include <span>

#include "music/card_mix.h"
#include "music/card_output.h"
#include "music/card_resampler.h"

namespace kelp {

// Output rates from which the card's output is sampled directly: their Nyquist limit lies above
// hearing, and what folds back from above it into the band below 16 kHz has lost at least 28 dB
// to the card's filter on the way.
inline constexpr int card_direct_rate = 40'000;

class CardSound {
 public:
  // `context` holds a loaded module; `channels` are those it uses.
  CardSound(xmp_context context, int channels, int output_rate);

  // Starts the module from its first order; 0 or libxmp's error.
  int start() { return mix_.start(context_); }
  bool ready() const { return !resampler_ || resampler_->ready(); }
  // The next out.size() samples at the output rate, -1..1, at the music volume 0..64.
  void render(int volume, std::span<float> out);

 private:
  xmp_context context_;
  int volume_ = 64;
  CardMix mix_;
  CardOutput output_;
  // Below card_direct_rate: takes the output, sampled at 48 kHz, down to the device's rate.
  std::unique_ptr<CardResampler> resampler_;
};

}  // namespace kelp
