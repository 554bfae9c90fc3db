// SPDX-License-Identifier: MIT
// The card's output taken down to a device's rate below those it is sampled at directly, by
// libsoxr, pulling the card's samples as it needs them: cheap enough for the audio callback and
// free of SDL, so every output can use it.
#pragma once

#include <soxr.h>

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace kelp {

class CardResampler {
 public:
  // `fill` appends at least one further input sample to the vector it is handed.
  using Fill = std::function<void(std::vector<float>&)>;

  CardResampler(double input_rate, double output_rate, Fill fill);
  CardResampler(const CardResampler&) = delete;
  CardResampler& operator=(const CardResampler&) = delete;
  ~CardResampler();

  bool ready() const { return soxr_ != nullptr; }
  // Exactly out.size() samples at the output rate; silence if the resampler failed.
  void read(std::span<float> out);

 private:
  static size_t input(void* self, soxr_in_t* data, size_t requested);

  soxr_t soxr_ = nullptr;
  Fill fill_;
  std::vector<float> pending_;  // filled; libsoxr has read it up to taken_
  size_t taken_ = 0;
};

}  // namespace kelp
