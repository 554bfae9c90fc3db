// SPDX-License-Identifier: MIT
#pragma once
// Turns a picture into the shortest crunched stream the format allows.

#include <cstdint>
#include <vector>

#include "tools/art_source.h"

namespace kelp::art {

std::vector<uint8_t> crunch_stream(const Picture& picture);
std::vector<uint8_t> crunch_record(const Picture& picture);  // width, height, length words, then the stream

}  // namespace kelp::art
