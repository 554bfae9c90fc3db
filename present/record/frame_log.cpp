// SPDX-License-Identifier: MIT
// Formats the frame log by hand: fixed keys and numbers only, no JSON library needed.

#include "present/record/frame_log.h"

#include <cinttypes>
#include <cstdio>

#include "console/text_screen.h"

namespace kelp::record {

std::string frame_log_line(const Frame& frame, int volume) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t b : frame.text) {
    hash ^= b;
    hash *= 0x100000001B3ull;
  }
  char text[64];
  std::snprintf(text, sizeof text, "{\"frame\":%" PRIu64 ",\"ns\":%" PRIu64 ",\"palette\":[", frame.number,
                frame.machine_ns);
  std::string line = text;
  for (size_t i = 0; i < attribute_palette.size(); ++i) {
    const DacColor c = frame.dac[attribute_palette[i]];
    std::snprintf(text, sizeof text, "%s[%d,%d,%d]", i == 0 ? "" : ",", c.red, c.green, c.blue);
    line += text;
  }
  std::snprintf(text, sizeof text, "],\"volume\":%d,\"cells\":\"%016" PRIx64 "\"}\n", volume, hash);
  return line + text;
}

}  // namespace kelp::record
