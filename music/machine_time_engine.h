// SPDX-License-Identifier: MIT
#pragma once
// The music engine of a recording: no audio device; the sound is rendered in step with
// machine time, every start, volume step and stop taking effect at the sample of the machine
// time the show made it.

#include <cstdint>
#include <functional>
#include <vector>

#include "music/rendering_engine.h"

namespace kelp {

class MachineTimeEngine final : public RenderingEngine {
 public:
  static constexpr int rate = 48'000;  // what every container's audio codec takes

  // `now_ns` reads machine time. Without `render_sound` only the volume is followed.
  MachineTimeEngine(SoundMode mode, bool render_sound, std::function<uint64_t()> now_ns)
      : RenderingEngine(mode), render_sound_(render_sound), now_ns_(std::move(now_ns)) {}
  ~MachineTimeEngine() override { free_driver(); }

  int32_t start_output(int16_t, int16_t) override { return driver_loaded() ? rate : 0; }
  void stop_output() override { render_until(now_ns_()); }

  // Renders the sound up to machine time `ns` (never backwards) into the pending samples.
  void render_until(uint64_t ns);
  // Hands over the interleaved stereo samples rendered since the last call.
  void take_samples(std::vector<int16_t>& out);

 private:
  int open_output() override { return rate; }
  void close_output() override {}
  // What was heard until now is rendered as it was before the change.
  void before_change() override { render_until(now_ns_()); }

  bool render_sound_;
  std::function<uint64_t()> now_ns_;
  uint64_t rendered_ = 0;  // sample frames since machine time 0
  std::vector<int16_t> pending_;
};

}  // namespace kelp
