// SPDX-License-Identifier: MIT
#pragma once
// A way of showing the machine's frames and feeding it keys: window or terminal.

#include <atomic>

#include "console/machine_door.h"
#include "present/host_keys.h"
#include "present/latest_frame.h"

namespace kelp {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows frames and takes keys until `show_done`; a quit request from the user goes
  // to the machine, and the loop still waits for the show to finish.
  virtual void run(MachineDoor& machine, LatestFrame& frames, const std::atomic<bool>& show_done) = 0;
  // The keys kept from the show (screenshot, pause, volume); without them every key is the show's.
  void set_host_keys(HostKeys* keys) { host_keys_ = keys; }

 protected:
  HostKeys* host_keys_ = nullptr;
};

}  // namespace kelp
