// SPDX-License-Identifier: MIT
#pragma once
// The frame log: one JSON line per frame, what a person checks a fade or a wipe against.

#include <cstdint>
#include <string>

#include "console/frame.h"

namespace kelp::record {

// {"frame":N,"ns":T,"palette":[[r,g,b] x16],"volume":V,"cells":"<FNV-1a 64 of the text page>"}
// The palette holds the 6-bit DAC entries the 16 attributes show; `volume` is the music's
// 0..64, 0 while none plays. Ends with a newline.
std::string frame_log_line(const Frame& frame, int volume);

}  // namespace kelp::record
