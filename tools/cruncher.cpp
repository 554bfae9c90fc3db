// SPDX-License-Identifier: MIT
// Pictures into the crunched-screen records the program carries.

#include "tools/cruncher.h"

#include <algorithm>
#include <stdexcept>

namespace kelp::art {

namespace {

constexpr uint8_t new_line = 0x18;
constexpr uint8_t space_run = 0x19;
constexpr uint8_t char_run = 0x1A;
constexpr uint8_t blink_toggle = 0x1B;

void change_attribute(std::vector<uint8_t>& out, uint8_t& current, uint8_t wanted) {
  if ((current & 0x0F) != (wanted & 0x0F)) out.push_back(wanted & 0x0F);
  if ((current & 0x70) != (wanted & 0x70)) out.push_back(static_cast<uint8_t>(0x10 + ((wanted >> 4) & 7)));
  if ((current & 0x80) != (wanted & 0x80)) out.push_back(blink_toggle);
  current = wanted;
}

// `count` equal cells of `ch` in the fewest bytes: runs of up to 256, or single
// characters where a run would cost more (only bytes 0x20 and up stand for themselves).
void emit_group(std::vector<uint8_t>& out, uint8_t ch, int count) {
  const bool literal_ok = ch >= 0x20;
  const int run_cost = ch == 0x20 ? 2 : 3;
  // cost[k]: fewest bytes for k cells; choice[k]: size of the last piece (1 = literal)
  std::vector<int> cost(static_cast<size_t>(count) + 1, 0), choice(static_cast<size_t>(count) + 1, 0);
  for (int k = 1; k <= count; ++k) {
    int best = INT32_MAX, pick = 0;
    if (literal_ok && cost[static_cast<size_t>(k - 1)] + 1 < best) {
      best = cost[static_cast<size_t>(k - 1)] + 1;
      pick = 1;
    }
    for (int m = 1; m <= std::min(k, 256); ++m) {
      const int c = cost[static_cast<size_t>(k - m)] + run_cost;
      if (c < best) {
        best = c;
        pick = -m;  // a run of m
      }
    }
    cost[static_cast<size_t>(k)] = best;
    choice[static_cast<size_t>(k)] = pick;
  }
  std::vector<int> pieces;
  for (int k = count; k > 0;) {
    const int pick = choice[static_cast<size_t>(k)];
    pieces.push_back(pick);
    k -= pick > 0 ? 1 : -pick;
  }
  std::reverse(pieces.begin(), pieces.end());
  for (int pick : pieces) {
    if (pick == 1) {
      out.push_back(ch);
    } else if (ch == 0x20) {
      out.push_back(space_run);
      out.push_back(static_cast<uint8_t>(-pick - 1));
    } else {
      out.push_back(char_run);
      out.push_back(static_cast<uint8_t>(-pick - 1));
      out.push_back(ch);
    }
  }
}

}  // namespace

std::vector<uint8_t> crunch_stream(const Picture& p) {
  std::vector<uint8_t> out;
  uint8_t attribute = 0x00;
  change_attribute(out, attribute, 0x0F);  // the streams open in white on black
  out.push_back(0x10);
  // The position is taken down to row 24 at least, so a stream always ends below its art.
  int last_row = 24;
  for (int r = 0; r < static_cast<int>(p.rows.size()); ++r)
    if (!p.rows[static_cast<size_t>(r)].empty()) last_row = std::max(last_row, r + 1);
  for (int r = 0; r < last_row; ++r) {
    if (r > 0) out.push_back(new_line);
    if (r >= static_cast<int>(p.rows.size())) continue;
    const auto& row = p.rows[static_cast<size_t>(r)];
    for (size_t c = 0; c < row.size();) {
      size_t end = c + 1;
      while (end < row.size() && row[end] == row[c]) ++end;
      change_attribute(out, attribute, row[c].attribute);
      emit_group(out, row[c].character, static_cast<int>(end - c));
      c = end;
    }
  }
  if (out.size() > 0xFFFF) throw std::length_error("crunched stream longer than 65,535 bytes");
  return out;
}

std::vector<uint8_t> crunch_record(const Picture& p) {
  const std::vector<uint8_t> stream = crunch_stream(p);
  const auto word = [](std::vector<uint8_t>& v, size_t x) {
    v.push_back(static_cast<uint8_t>(x & 0xFF));
    v.push_back(static_cast<uint8_t>(x >> 8));
  };
  std::vector<uint8_t> record;
  word(record, static_cast<size_t>(p.width));
  word(record, static_cast<size_t>(p.height));
  word(record, stream.size());
  record.insert(record.end(), stream.begin(), stream.end());
  return record;
}

}  // namespace kelp::art
