// SPDX-License-Identifier: MIT
#pragma once
// A way of showing the machine's frames and feeding it keys: window or terminal.

#include <atomic>

#include "console/machine_door.h"
#include "present/latest_frame.h"

namespace kelp {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows frames and takes keys until `show_done`; a quit request from the user goes
  // to the machine, and the loop still waits for the show to finish.
  virtual void run(MachineDoor& machine, LatestFrame& frames, const std::atomic<bool>& show_done) = 0;
};

}  // namespace kelp
