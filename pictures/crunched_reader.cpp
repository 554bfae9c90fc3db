// SPDX-License-Identifier: MIT
// Reading a crunched record back into cells.

#include "pictures/crunched_reader.h"

#include <algorithm>
#include <string>

#include "screens/crunched_screen.h"

namespace kelp::pictures {

namespace {
constexpr int screen_columns = 80, screen_rows = 25;
}

art::Picture read_crunched(std::span<const uint8_t> record) {
  const CrunchedScreen screen{record};
  if (record.size() < CrunchedScreen::header_bytes || screen.length() != record.size() - CrunchedScreen::header_bytes)
    throw PictureError("the record's length word does not match its " + std::to_string(record.size()) + " bytes");
  art::Picture p;
  p.width = screen_columns;
  p.height = std::clamp<int>(screen.height(), 1, screen_rows);
  p.rows.assign(static_cast<size_t>(p.height), {});
  const auto stream = screen.stream();
  size_t line_start = 0, cell = 0;  // in cells from the top left
  uint8_t attribute = 0;
  const auto put = [&](uint8_t character, int count) {
    for (int i = 0; i < count; ++i, ++cell) {
      const size_t row = cell / screen_columns, column = cell % screen_columns;
      if (row >= p.rows.size()) continue;  // off the screen
      auto& cells = p.rows[row];
      if (cells.size() <= column) cells.resize(column + 1, blank_cell);
      cells[column] = {character, attribute};
    }
  };
  for (size_t at = 0; at < stream.size(); ++at) {
    const uint8_t b = stream[at];
    if (b >= crunch::first_char) {
      put(b, 1);
    } else if (b < crunch::background_first) {
      attribute = static_cast<uint8_t>((attribute & 0xF0) | b);
    } else if (b < crunch::new_line) {
      attribute = static_cast<uint8_t>((attribute & 0x8F) | (b - crunch::background_first) << 4);
    } else if (b == crunch::new_line) {
      line_start += screen_columns;
      cell = line_start;
    } else if (b == crunch::space_run && at + 1 < stream.size()) {
      put(0x20, stream[++at] + 1);
    } else if (b == crunch::char_run && at + 2 < stream.size()) {
      put(stream[at + 2], stream[at + 1] + 1);
      at += 2;
    } else if (b == crunch::blink_toggle) {
      attribute ^= 0x80;
    } else if (b == crunch::space_run || b == crunch::char_run) {
      break;  // a run cut off by the end of the stream
    }
  }
  return p;
}

}  // namespace kelp::pictures
