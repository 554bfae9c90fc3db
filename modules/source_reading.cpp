// SPDX-License-Identifier: MIT
// Helpers that the MOD and S3M readers share.

#include "modules/source_reading.h"

#include <cstdio>

namespace kelp::modules {

std::string Source::text(size_t at, size_t width, const std::string& what) const {
  std::string s;
  for (const uint8_t b : take(at, width, what)) {
    if (b == 0) break;
    s += b < 0x20 || b == 0x7F ? ' ' : static_cast<char>(b);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

uint8_t gdm_note(int semitones) {
  if (semitones < 0 || semitones >= 8 * 12) return 0;
  return static_cast<uint8_t>((semitones / 12) << 4 | (semitones % 12 + 1));
}

}  // namespace kelp::modules
