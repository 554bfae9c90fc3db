#include "present/latest_frame.h"

#include <chrono>

namespace kelp {

void LatestFrame::on_frame(const Frame& frame) {
  {
    std::lock_guard lock(mutex_);
    frame_ = frame;
    ++sequence_;
  }
  changed_.notify_one();
}

bool LatestFrame::take_if_newer(Frame& out, uint64_t& seen) {
  std::lock_guard lock(mutex_);
  if (sequence_ == seen) return false;
  out = frame_;
  seen = sequence_;
  return true;
}

void LatestFrame::wait_newer(uint64_t seen, int timeout_ms) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return sequence_ != seen || woken_; });
  woken_ = false;
}

void LatestFrame::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  changed_.notify_one();
}

}  // namespace kelp
