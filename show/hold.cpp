// SPDX-License-Identifier: MIT
// The two-second hold by the DOS clock, shared by the opening and the credit lines.

#include "console/console_services.h"
#include "show/show.h"

namespace kelp {

void hold_two_seconds() {
  const float start = floor_real(timer_seconds());
  const float deadline = start + 2.0f;
  while (true) {
    const float now = floor_real(timer_seconds());
    // Reached, or passed when the clock jumped; after midnight the count restarts at 0,
    // so a deadline past the day's last second is measured from there.
    if (now >= deadline) return;
    if (now < start && now + 86'400.0f >= deadline) return;
  }
}

}  // namespace kelp
