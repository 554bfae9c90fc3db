// SPDX-License-Identifier: MIT
#pragma once
// The listener's volume: a gain on the finished samples, after every stage of the sound path,
// so that the show's own volume ramp stays exactly as the card made it.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kelp {

class OutputGain {
 public:
  static constexpr int full = 10;  // steps from silent (0) to the samples as mixed

  // From any thread; each returns the level now in effect.
  int step_up() { return step(+1); }
  int step_down() { return step(-1); }
  bool toggle_mute() {
    bool was = muted_.load();
    while (!muted_.compare_exchange_weak(was, !was)) {
    }
    return !was;
  }
  int level() const { return level_.load(); }
  bool muted() const { return muted_.load(); }
  int percent() const { return muted() ? 0 : level() * 100 / full; }

  // In the audio callback. Amplitude goes with the square of the level, so each step sounds
  // about as large as the last.
  void apply(int16_t* samples, size_t count) const {
    const int l = muted() ? 0 : level();
    if (l == full) return;
    const int32_t scale = l * l;  // of full * full
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(samples[i] * scale / (full * full));
  }

 private:
  int step(int by) {
    muted_.store(false);  // turning it up or down is heard at once
    int l = level_.load();
    while (!level_.compare_exchange_weak(l, l + by < 0 ? 0 : l + by > full ? full : l + by)) {
    }
    return level_.load();
  }

  std::atomic<int> level_{full};
  std::atomic<bool> muted_{false};
};

}  // namespace kelp
