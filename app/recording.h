// SPDX-License-Identifier: MIT
#pragma once
// kelp-intro --record and its sibling outputs: one free-running run of the whole show.

#include <cstdint>
#include <string>

#include "app/options.h"

namespace kelp {

// Recordings start when the DOS clock turns to noon, so the same arguments give the same
// files, and the opening, which begins its hold at once, holds its full two seconds.
inline constexpr int64_t default_start_time_ns = 12LL * 3600 * 1'000'000'000;

// The machine's start, past midnight, for a recording that starts when the DOS clock first
// reads `start_time_ns` (whole hundredths): the start of that tick.
int64_t recording_start_of_day_ns(int64_t start_time_ns = default_start_time_ns);

// Returns the exit status: 0 when every output was written, 1 otherwise. The driver block
// and the module are read from this executable, as the show reads them.
int run_recording(const RecordOptions& options, SoundMode sound);

}  // namespace kelp
