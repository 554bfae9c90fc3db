// SPDX-License-Identifier: MIT
#pragma once
// The editable text form of a full-screen picture.
//
//   # comment
//   picture 80 25
//   legend <key> <attribute in hex>      one per attribute used; the key is one printable character
//   [chars]                              one line per row, the glyphs as Unicode (code page 437)
//   [attrs]                              one line per row, a legend key per cell
//
// An attrs line's length is the number of cells drawn in that row, from column 1; an
// empty line leaves the row unwritten. A chars line may be shorter (the rest is spaces),
// never longer.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelp::art {

struct Cell {
  uint8_t character;
  uint8_t attribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Picture {
  int width = 80;
  int height = 25;
  std::vector<std::vector<Cell>> rows;  // `height` rows, each as long as drawn
};

struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Picture parse_source(const std::string& text);  // throws SourceError with a line number

// The source that parses back into `picture`, its cells in order of first use given
// legend keys; nullopt when it uses more attributes than there are keys. `comment`
// becomes the first line. NUL characters come back as spaces, which look the same.
std::optional<std::string> write_source(const Picture& picture, const std::string& comment);

}  // namespace kelp::art
