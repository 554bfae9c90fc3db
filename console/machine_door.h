// SPDX-License-Identifier: MIT
#pragma once
// All a presenter may do to the machine: put a key in, pause it, and ask the show to end.

#include "console/keyboard.h"

namespace kelp {

class MachineDoor {
 public:
  virtual ~MachineDoor() = default;
  // From any thread: a key goes down now (stamped when the machine takes it in).
  virtual void post_key(KeyPress press) = 0;
  // From any thread: stop presenting, run free, put a key in, so the show ends by itself.
  virtual void request_quit() = 0;
  virtual bool quit_requested() const = 0;
  // From any thread: in real time, the clock stands still from the machine's next step until
  // resumed, and the time paused is no time for the machine (no frames dropped, no hurry).
  virtual void set_paused(bool paused) = 0;
};

}  // namespace kelp
