// SPDX-License-Identifier: MIT
#pragma once
// Hands the newest frame from the show's thread to a presenter; older ones are dropped,
// and so are frames that look like the one before, so an idle show wakes nobody.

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
  Frame frame_;
  uint64_t sequence_ = 0;
  bool have_ = false;
  int event_fd_ = -1;
  std::function<void()> notify_;
};

// A notification set on `frames` for as long as this lives, or until end(): it cannot
// outlive the presenter's state that it reaches.
class ScopedNotify {
 public:
  ScopedNotify(LatestFrame& frames, std::function<void()> notify) : frames_(frames) {
    frames_.on_notify(std::move(notify));
  }
  ~ScopedNotify() { end(); }
  void end() { frames_.on_notify(nullptr); }
  ScopedNotify(const ScopedNotify&) = delete;
  ScopedNotify& operator=(const ScopedNotify&) = delete;

 private:
  LatestFrame& frames_;
};

}  // namespace kelp
