// SPDX-License-Identifier: MIT
#pragma once
// kelp-intro --record and its sibling outputs: one free-running run of the whole show.

#include <cstdint>
#include <string>

#include "app/options.h"

namespace kelp {

// Recordings start at noon of the machine's day, so the same arguments give the same files.
inline constexpr int64_t recording_start_of_day_ns = 12LL * 3600 * 1'000'000'000;

// Returns the exit status: 0 when every output was written, 1 otherwise. The driver block
// and the module are read from this executable, as the show reads them.
int run_recording(const RecordOptions& options, SoundMode sound);

}  // namespace kelp
