// SPDX-License-Identifier: MIT
// Sample-exact sound for recordings: before any change the show makes, the track is
// rendered up to the sample of the change's machine time, so the change lands there.

#include "music/machine_time_engine.h"

#include <algorithm>

namespace kelp {

namespace {

__extension__ typedef unsigned __int128 u128;

uint64_t sample_at(uint64_t ns) {
  return static_cast<uint64_t>(static_cast<u128>(ns) * MachineTimeEngine::rate / 1'000'000'000u);
}

}  // namespace

void MachineTimeEngine::render_until(uint64_t ns) {
  const uint64_t target = sample_at(ns);
  if (target <= rendered_) return;
  const size_t count = static_cast<size_t>(target - rendered_);
  rendered_ = target;
  if (!render_sound_) return;
  const size_t at = pending_.size();
  pending_.resize(at + 2 * count);
  if (SoundRenderer* r = renderer()) {
    r->render(pending_.data() + at, count);
  } else {
    std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(at), pending_.end(), int16_t{0});
  }
}

void MachineTimeEngine::take_samples(std::vector<int16_t>& out) {
  out.swap(pending_);
  pending_.clear();
}

}  // namespace kelp
