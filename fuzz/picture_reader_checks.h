// SPDX-License-Identifier: MIT
#pragma once
// What every picture reader owes any bytes: a picture whose rows all have its width, within
// the row limit, or its own error; anything else stops the fuzzer.

#include <cstddef>
#include <cstdint>
#include <span>

#include "pictures/picture.h"

template <typename Reader>
int check_picture_reader(Reader read, const uint8_t* data, size_t size) {
  kelp::pictures::Picture picture;
  try {
    picture = read(std::span(data, size));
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
