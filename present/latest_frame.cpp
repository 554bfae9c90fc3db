// SPDX-License-Identifier: MIT
// The hand-over of frames from the show's thread to a presenter's.

#include "present/latest_frame.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "display/cell_look.h"

namespace kelp {

LatestFrame::LatestFrame() : event_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LatestFrame::~LatestFrame() {
  if (event_fd_ >= 0) ::close(event_fd_);
}

void LatestFrame::on_notify(std::function<void()> notify) {
  std::lock_guard lock(mutex_);
  notify_ = std::move(notify);
}

void LatestFrame::signal_fd() {
  if (event_fd_ < 0) return;
  const uint64_t one = 1;
  ssize_t ignored = ::write(event_fd_, &one, sizeof one);
  (void)ignored;
}

void LatestFrame::clear_notify() {
  uint64_t count = 0;
  if (event_fd_ >= 0) {
    ssize_t ignored = ::read(event_fd_, &count, sizeof count);
    (void)ignored;
  }
}

void LatestFrame::on_frame(const Frame& frame) {
  {
    std::lock_guard lock(mutex_);
    if (have_ && looks_same(frame, frame_)) return;
    frame_ = frame;
    have_ = true;
    ++sequence_;
    if (notify_) notify_();
  }
  signal_fd();
}

bool LatestFrame::differs(const Frame& next) {
  std::lock_guard lock(mutex_);
  return !have_ || !looks_same(next, frame_);
}

bool LatestFrame::take_if_newer(Frame& out, uint64_t& seen) {
  std::lock_guard lock(mutex_);
  if (sequence_ == seen) return false;
  out = frame_;
  seen = sequence_;
  return true;
}

void LatestFrame::wake() {
  {
    std::lock_guard lock(mutex_);
    if (notify_) notify_();
  }
  signal_fd();
}

}  // namespace kelp
