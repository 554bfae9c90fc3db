#pragma once
// Hands the newest frame from the show's thread to a presenter; older ones are dropped.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "console/frame.h"

namespace kelp {

class LatestFrame final : public FrameSink {
 public:
  void on_frame(const Frame& frame) override;
  // Copies the newest frame if it is newer than `seen`; updates `seen`.
  bool take_if_newer(Frame& out, uint64_t& seen);
  // Waits until a frame newer than `seen` arrives, wake() is called, or the timeout passes.
  void wait_newer(uint64_t seen, int timeout_ms);
  void wake();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Frame frame_;
  uint64_t sequence_ = 0;
  bool woken_ = false;
};

}  // namespace kelp
