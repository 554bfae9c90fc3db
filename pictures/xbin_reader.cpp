// SPDX-License-Identifier: MIT
// The XBin reader.

#include "pictures/xbin_reader.h"

#include <cstring>
#include <string>

#include "pictures/bin_reader.h"

namespace kelp::pictures {

namespace {

constexpr size_t header_size = 11;
constexpr uint8_t has_palette = 0x01, has_font = 0x02, compressed = 0x04, non_blink = 0x08, has_512_chars = 0x10;

[[noreturn]] void fail(size_t at, const std::string& what) {
  throw PictureError("byte " + std::to_string(at) + ": " + what);
}

std::span<const uint8_t> take(std::span<const uint8_t> file, size_t& at, size_t count, const char* what) {
  if (file.size() - at < count) fail(at, std::string("the file ends inside the ") + what);
  const auto part = file.subspan(at, count);
  at += count;
  return part;
}

// Runs of up to 64 cells: raw pairs, one character with attributes, one attribute with
// characters, or one repeated cell.
std::vector<uint8_t> expand(std::span<const uint8_t> file, size_t& at, size_t cells) {
  std::vector<uint8_t> pairs;
  pairs.reserve(cells * 2);
  while (pairs.size() < cells * 2) {
    const size_t run_at = at;
    const uint8_t code = take(file, at, 1, "compressed cells")[0];
    const size_t count = (code & 0x3F) + 1u;
    if (pairs.size() / 2 + count > cells) fail(run_at, "a run goes past the picture's last cell");
    switch (code >> 6) {
      case 0: {
        const auto raw = take(file, at, 2 * count, "compressed cells");
        pairs.insert(pairs.end(), raw.begin(), raw.end());
        break;
      }
      case 1: {
        const uint8_t character = take(file, at, 1, "compressed cells")[0];
        for (uint8_t attribute : take(file, at, count, "compressed cells")) {
          pairs.push_back(character);
          pairs.push_back(attribute);
        }
        break;
      }
      case 2: {
        const uint8_t attribute = take(file, at, 1, "compressed cells")[0];
        for (uint8_t character : take(file, at, count, "compressed cells")) {
          pairs.push_back(character);
          pairs.push_back(attribute);
        }
        break;
      }
      default: {
        const auto cell = take(file, at, 2, "compressed cells");
        for (size_t i = 0; i < count; ++i) pairs.insert(pairs.end(), cell.begin(), cell.end());
        break;
      }
    }
  }
  return pairs;
}

}  // namespace

Picture read_xbin(std::span<const uint8_t> file) {
  size_t at = 0;
  const auto header = take(file, at, header_size, "header");
  if (std::memcmp(header.data(), "XBIN\x1A", 5) != 0) fail(0, "not an XBin file (no XBIN signature)");
  const int width = header[5] | header[6] << 8, height = header[7] | header[8] << 8;
  const int font_height = header[9] == 0 ? 16 : header[9];
  const uint8_t flags = header[10];
  if (width < 1 || width > max_xbin_width)
    fail(5, "width " + std::to_string(width) + " is not 1 to " + std::to_string(max_xbin_width));
  if (height < 1 || height > max_rows)
    fail(7, "height " + std::to_string(height) + " is not 1 to " + std::to_string(max_rows));
  if (flags & has_512_chars) fail(10, "fonts of 512 characters are not supported");
  if ((flags & has_font) && font_height > 32) fail(9, "font height " + std::to_string(font_height) + " is over 32");

  Picture out;
  out.ice = (flags & non_blink) != 0;
  if (flags & has_palette) {
    const auto levels = take(file, at, 48, "palette");
    Palette palette{};
    for (size_t i = 0; i < palette.size(); ++i) {
      if (levels[i] > 63) fail(at - 48 + i, "palette level " + std::to_string(levels[i]) + " is over 63");
      palette[i] = levels[i];
    }
    out.palette = palette;
  }
  if (flags & has_font) {
    const auto bits = take(file, at, 256u * static_cast<size_t>(font_height), "font");
    out.font = Font{font_height, {bits.begin(), bits.end()}};
  }
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t data_at = at;
  if (flags & compressed) {
    out.cells = cells_from_pairs(expand(file, at, cells), width, data_at);
  } else {
    out.cells = cells_from_pairs(take(file, at, 2 * cells, "cells"), width, data_at);
  }
  return out;
}

}  // namespace kelp::pictures
