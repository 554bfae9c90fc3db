// SPDX-License-Identifier: MIT
// Any bytes as ANSI art: the reader returns a picture whose rows all have its width, or
// throws its own error, within the row limit.

#include <cstddef>
#include <cstdint>
#include <span>

#include "pictures/ansi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelp::pictures::Picture picture;
  try {
    picture = kelp::pictures::read_ansi(std::span(data, size));
  } catch (const kelp::pictures::PictureError&) {
    return 0;
  }
  const auto& cells = picture.cells;
  if (cells.height < 1 || cells.height > kelp::pictures::max_rows) __builtin_trap();
  if (cells.rows.size() != static_cast<size_t>(cells.height)) __builtin_trap();
  for (const auto& row : cells.rows)
    if (row.size() != static_cast<size_t>(cells.width)) __builtin_trap();
  return 0;
}
