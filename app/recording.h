#pragma once
// kelp-intro --record and its sibling outputs: one free-running run of the whole show.

#include "app/options.h"

namespace kelp {

// Returns the exit status: 0 when every output was written, 1 otherwise.
int run_recording(const RecordOptions& options, SoundMode sound);

}  // namespace kelp
