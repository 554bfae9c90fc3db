// SPDX-License-Identifier: MIT
// The BIN reader.

#include "pictures/bin_reader.h"

#include <string>

#include "packing/sauce.h"

namespace kelp::pictures {

art::Picture cells_from_pairs(std::span<const uint8_t> pairs, int width, size_t first_byte) {
  if (pairs.size() % 2 != 0)
    throw PictureError("byte " + std::to_string(first_byte + pairs.size() - 1) + ": the data ends inside a cell");
  const size_t cells = pairs.size() / 2, w = static_cast<size_t>(width);
  if (cells == 0) throw PictureError("byte " + std::to_string(first_byte) + ": no cells");
  const size_t height = (cells + w - 1) / w;
  if (height > static_cast<size_t>(max_rows))
    throw PictureError("byte " + std::to_string(first_byte + static_cast<size_t>(max_rows) * w * 2) +
                       ": the picture is taller than " + std::to_string(max_rows) + " rows");
  art::Picture p;
  p.width = width;
  p.height = static_cast<int>(height);
  p.rows.assign(height, std::vector<art::Cell>(w, blank_cell));
  for (size_t i = 0; i < cells; ++i) p.rows[i / w][i % w] = {pairs[2 * i], pairs[2 * i + 1]};
  return p;
}

Picture read_bin(std::span<const uint8_t> file) {
  const auto record = sauce::find(file);
  int width = 80;
  Picture out;
  auto data = sauce::content(file);
  if (record) {
    // The record's own count is exact; the content rule would also drop a last attribute of 0x1A.
    if (record->file_size > 0 && record->file_size <= file.size() - sauce::record_size)
      data = file.first(record->file_size);
    if (record->data_type == sauce::data_type::binary_text) {
      if (record->file_type > 0) width = 2 * record->file_type;
      out.ice = (record->flags & sauce::flag_non_blink) != 0;
    }
  }
  out.cells = cells_from_pairs(data, width, 0);
  return out;
}

}  // namespace kelp::pictures
