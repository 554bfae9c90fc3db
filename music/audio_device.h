// SPDX-License-Identifier: MIT
#pragma once
// Where the live engine's sound goes: an output that pulls the mix in blocks from its own
// thread (or between the show's sleeps, on the page), so the engine needs no one host's API.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kelp {

class AudioDevice {
 public:
  // Fills `frames` frames of interleaved 16-bit stereo; runs with the device locked.
  using Pull = std::function<void(int16_t* stereo, size_t frames)>;

  virtual ~AudioDevice() = default;
  // Opens the device paused, asking for `rate`. The rate it plays at, or 0 when there is no
  // device (no card).
  virtual int open(int rate, Pull pull) = 0;
  virtual void pause(bool paused) = 0;
  // Between the two, the pull does not run: what it reads may change. As a BasicLockable, the
  // device goes into std::lock_guard.
  virtual void lock() = 0;
  virtual void unlock() = 0;
  // Harmless when not open.
  virtual void close() = 0;
};

}  // namespace kelp
