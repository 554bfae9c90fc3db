// SPDX-License-Identifier: MIT
// libsoxr in streaming mode with an input function.

#include "music/card_resampler.h"

#include <algorithm>
#include <utility>

namespace kelp {

namespace {
constexpr size_t max_request = 1024;  // samples libsoxr may ask for at once
}  // namespace

CardResampler::CardResampler(double input_rate, double output_rate, Fill fill) : fill_(std::move(fill)) {
  // 16-bit quality is all the device gets; one thread, as it runs inside the audio callback.
  // Its filter keeps the card's upper band, which reaches past the output's Nyquist limit, from
  // folding down into what is heard.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(input_rate, output_rate, 1, &error, &io, &quality, &runtime);
  if (error != nullptr || soxr_set_input_fn(soxr_, &CardResampler::input, this, max_request) != nullptr) {
    if (soxr_ != nullptr) soxr_delete(soxr_);
    soxr_ = nullptr;
  }
  pending_.reserve(4 * max_request);
}

CardResampler::~CardResampler() {
  if (soxr_ != nullptr) soxr_delete(soxr_);
}

void CardResampler::read(std::span<float> out) {
  size_t done = 0;
  if (soxr_ != nullptr) {
    // The input never ends, so each call gives samples; the bound only guards against a fault.
    for (int rounds = 0; done < out.size() && rounds < 64; ++rounds)
      done += soxr_output(soxr_, out.data() + done, out.size() - done);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), 0.0f);
}

size_t CardResampler::input(void* self, soxr_in_t* data, size_t requested) {
  auto& r = *static_cast<CardResampler*>(self);
  if (r.taken_ == r.pending_.size()) {
    r.pending_.clear();
    r.taken_ = 0;
    r.fill_(r.pending_);
  }
  const size_t n = std::min({requested, max_request, r.pending_.size() - r.taken_});
  // libsoxr reads the data after this returns: pending_ stays put until the next call.
  *data = r.pending_.data() + r.taken_;
  r.taken_ += n;
  return n;
}

}  // namespace kelp
