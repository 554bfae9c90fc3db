// SPDX-License-Identifier: MIT
#pragma once
// Hands the newest frame from the show's thread to a presenter; older ones are dropped,
// and so are frames that look like the one before, so an idle show wakes nobody.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "console/frame.h"

namespace kelp {

class LatestFrame final : public FrameSink {
 public:
  void on_frame(const Frame& frame) override;
  bool differs(const Frame& next) override;
  // Copies the newest frame if it is newer than `seen`; updates `seen`.
  bool take_if_newer(Frame& out, uint64_t& seen);
  // Waits until a frame newer than `seen` arrives, wake() is called, or the timeout passes.
  void wait_newer(uint64_t seen, int timeout_ms);
  void wake();
  // Readable whenever a newer frame (or a wake) is waiting; for presenters that poll.
  int notify_fd() const { return event_fd_; }
  void clear_notify();
  // Also called whenever a newer frame (or a wake) is waiting, on the thread that brings
  // it and under the lock: for presenters that block in a wait of their own. Must be quick.
  void on_notify(std::function<void()> notify);

  LatestFrame();
  ~LatestFrame() override;
  LatestFrame(const LatestFrame&) = delete;
  LatestFrame& operator=(const LatestFrame&) = delete;

 private:
  void signal_fd();

  std::mutex mutex_;
  std::condition_variable changed_;
  Frame frame_;
  uint64_t sequence_ = 0;
  bool woken_ = false;
  bool have_ = false;
  int event_fd_ = -1;
  std::function<void()> notify_;
};

}  // namespace kelp
