// SPDX-License-Identifier: MIT
// The machine's host clock on the page: the browser's monotonic clock, and a sleep that hands
// the page's one thread back to the browser (Asyncify unwinds at emscripten_sleep).

#pragma once

#include <emscripten.h>

#include <cmath>
#include <cstdint>

#include "console/host_clock.h"

namespace kelp {

class PageHostClock final : public HostClock {
 public:
  uint64_t now_ns() override { return static_cast<uint64_t>(emscripten_get_now() * 1e6); }

  // Keys arrive from the page's handlers while the show sleeps here; the machine takes them
  // in as soon as the sleep returns, so a wake during a sleep is spent by it.
  void sleep_until(uint64_t deadline_ns) override {
    if (!woken_) {
      const uint64_t now = now_ns();
      if (deadline_ns > now) emscripten_sleep(static_cast<unsigned>(std::ceil((deadline_ns - now) / 1e6)));
    }
    woken_ = false;
  }

  void wake() override { woken_ = true; }

 private:
  bool woken_ = false;  // one thread: the page's handlers run only inside a sleep
};

}  // namespace kelp
