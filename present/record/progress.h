// SPDX-License-Identifier: MIT
#pragma once
// The recording's progress bar on stderr: only when stderr is a terminal, at most a few
// times a second, wiped before the summary.

#include <chrono>
#include <cstdint>

namespace kelp::record {

class Progress {
 public:
  // `total_ns`: the show's machine time, 0 when unknown (no percentage then).
  Progress(bool shown, uint64_t total_ns);
  void update(uint64_t machine_ns, uint64_t frames);
  void clear();
  double host_seconds() const;

 private:
  bool shown_;
  uint64_t total_ns_;
  std::chrono::steady_clock::time_point start_, last_;
  bool drawn_ = false;
};

}  // namespace kelp::record
