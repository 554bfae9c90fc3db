// SPDX-License-Identifier: MIT
// The host's clock as the real-time machine sees it: what time it is, and a sleep that
// a key or a quit from another thread cuts short. Tests put a recording clock in its place.

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kelp {

class HostClock {
 public:
  virtual ~HostClock() = default;
  // Host time in ns since an arbitrary origin; never goes back.
  virtual uint64_t now_ns() = 0;
  // Returns once now_ns() >= deadline_ns, or earlier after a wake(). A wake() made while
  // no one sleeps cuts the next sleep short, so none is lost between a check and a sleep.
  virtual void sleep_until(uint64_t deadline_ns) = 0;
  // From any thread.
  virtual void wake() = 0;
};

class SteadyHostClock final : public HostClock {
 public:
  uint64_t now_ns() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }

  void sleep_until(uint64_t deadline_ns) override {
    const std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(deadline_ns)};
    std::unique_lock lock(mutex_);
    woken_up_.wait_until(lock, deadline, [&] { return woken_; });
    woken_ = false;
  }

  void wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    woken_up_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_up_;
  bool woken_ = false;
};

}  // namespace kelp
