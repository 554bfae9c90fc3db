// SPDX-License-Identifier: MIT
#pragma once
// Helpers for running code on a fresh emulated machine inside a test.

#include <functional>
#include <vector>

#include "console/frame.h"
#include "console/machine.h"

namespace kelp::test {

// 10:00:00.000 local time, away from midnight and on no tick edge in particular.
inline constexpr int64_t ten_o_clock_ns = 10LL * 3600 * 1'000'000'000;

inline MachineConfig free_config(int64_t start_of_day_ns = ten_o_clock_ns) {
  MachineConfig c;
  c.clock = ClockMode::free_running;
  c.start_of_day_ns = start_of_day_ns;
  return c;
}

// Runs `body` with `m` as the current machine.
inline void on(Machine& m, const std::function<void()>& body) { m.run(body); }

class FrameLog : public FrameSink {
 public:
  void on_frame(const Frame& f) override { frames.push_back(f); }
  std::vector<Frame> frames;
};

}  // namespace kelp::test
