// SPDX-License-Identifier: MIT
// The ANSI reader: a cursor over a grid that grows downwards, driven by the escape
// sequences ANSI.SYS knows (cursor moves, save and restore, erase, colours).

#include "pictures/ansi_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "packing/sauce.h"

namespace kelp::pictures {

namespace {

// ANSI numbers colours red-green-blue by bit; the VGA attribute numbers them blue-green-red.
constexpr std::array<uint8_t, 8> vga_colour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int max_parameter = 9999;
constexpr int tab_width = 8;

struct Pen {
  uint8_t foreground = 7, background = 0;
  bool bold = false, blink = false, inverse = false;

  uint8_t attribute() const {
    const uint8_t fg = inverse ? background : foreground, bg = inverse ? foreground : background;
    return static_cast<uint8_t>((blink ? 0x80 : 0) | bg << 4 | (bold ? 0x08 : 0) | fg);
  }

  void select(int code) {
    if (code == 0) {
      *this = Pen{};
    } else if (code == 1) {
      bold = true;
    } else if (code == 5 || code == 6) {
      blink = true;
    } else if (code == 7) {
      inverse = true;
    } else if (code >= 30 && code <= 37) {
      foreground = vga_colour[static_cast<size_t>(code - 30)];
    } else if (code >= 40 && code <= 47) {
      background = vga_colour[static_cast<size_t>(code - 40)];
    }
    // ANSI.SYS knows no codes that turn one attribute off: only 0 does, as the editors
    // of the time wrote it.
  }
};

class Canvas {
 public:
  explicit Canvas(int width) : width_(width) {}

  void put(uint8_t character, uint8_t attribute, size_t at) {
    cell(row_, column_, at) = {character, attribute};
    height_ = std::max(height_, row_ + 1);
    if (++column_ == width_) {
      column_ = 0;
      move_to(row_ + 1, 0, at);
    }
  }

  void move_to(int row, int column, size_t at) {
    if (row >= max_rows)
      throw PictureError("byte " + std::to_string(at) + ": the cursor goes below row " + std::to_string(max_rows));
    row_ = std::max(row, 0);
    column_ = std::clamp(column, 0, width_ - 1);
  }

  void clear() {
    rows_.clear();
    height_ = 0;
    row_ = column_ = 0;
  }

  void erase_line_from_cursor(uint8_t attribute, size_t at) {
    for (int c = column_; c < width_; ++c) cell(row_, c, at) = {0x20, attribute};
  }

  void save() { saved_ = {row_, column_}; }
  void restore() { row_ = saved_[0], column_ = saved_[1]; }
  int row() const { return row_; }
  int column() const { return column_; }

  art::Picture picture() {
    art::Picture p;
    p.width = width_;
    p.height = std::max(height_, 1);
    rows_.resize(static_cast<size_t>(p.height), std::vector<art::Cell>(static_cast<size_t>(width_), blank_cell));
    p.rows = std::move(rows_);
    return p;
  }

 private:
  art::Cell& cell(int row, int column, size_t at) {
    if (row >= max_rows)
      throw PictureError("byte " + std::to_string(at) + ": the picture grows below row " + std::to_string(max_rows));
    if (rows_.size() <= static_cast<size_t>(row))
      rows_.resize(static_cast<size_t>(row) + 1, std::vector<art::Cell>(static_cast<size_t>(width_), blank_cell));
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
  }

  int width_;
  int row_ = 0, column_ = 0, height_ = 0;
  std::array<int, 2> saved_{};
  std::vector<std::vector<art::Cell>> rows_;
};

// One control sequence: ESC [ parameters final. Returns the offset after it.
size_t control_sequence(std::span<const uint8_t> text, size_t at, Canvas& canvas, Pen& pen) {
  const size_t start = at;
  at += 2;  // ESC [
  std::vector<int> parameters;
  int value = -1;
  while (at < text.size() && text[at] >= 0x30 && text[at] <= 0x3F) {  // digits, ';', private marks
    const uint8_t b = text[at++];
    if (b >= '0' && b <= '9') {
      value = std::min((value < 0 ? 0 : value) * 10 + (b - '0'), max_parameter);
    } else if (b == ';') {
      parameters.push_back(value);
      value = -1;
    }
  }
  parameters.push_back(value);
  while (at < text.size() && text[at] >= 0x20 && text[at] <= 0x2F) ++at;  // intermediate bytes
  if (at >= text.size()) return at;                                       // cut off: nothing to do
  const uint8_t final_byte = text[at++];
  const auto number = [&](size_t i, int fallback) {
    return i < parameters.size() && parameters[i] >= 0 ? parameters[i] : fallback;
  };
  const int count = std::max(number(0, 1), 1);
  switch (final_byte) {
    case 'A':
      canvas.move_to(canvas.row() - count, canvas.column(), start);
      break;
    case 'B':
      canvas.move_to(canvas.row() + count, canvas.column(), start);
      break;
    case 'C':
      canvas.move_to(canvas.row(), canvas.column() + count, start);
      break;
    case 'D':
      canvas.move_to(canvas.row(), canvas.column() - count, start);
      break;
    case 'H':
    case 'f':
      canvas.move_to(std::max(number(0, 1), 1) - 1, std::max(number(1, 1), 1) - 1, start);
      break;
    case 'J':
      if (number(0, 0) == 2) canvas.clear();
      break;
    case 'K':
      if (number(0, 0) == 0) canvas.erase_line_from_cursor(pen.attribute(), start);
      break;
    case 's':
      canvas.save();
      break;
    case 'u':
      canvas.restore();
      break;
    case 'm':
      for (size_t i = 0; i < parameters.size(); ++i) pen.select(number(i, 0));
      break;
    default:  // modes (h, l) and the rest draw nothing
      break;
  }
  return at;
}

}  // namespace

Picture read_ansi(std::span<const uint8_t> file) {
  const auto record = sauce::find(file);
  int width = 80;
  Picture out;
  if (record && record->data_type == sauce::data_type::character) {
    if (record->type_info[0] > 0) width = std::min<int>(record->type_info[0], 1000);
    out.ice = (record->flags & sauce::flag_non_blink) != 0;
  }
  const auto text = sauce::content(file);
  Canvas canvas(width);
  Pen pen;
  size_t at = 0;
  while (at < text.size()) {
    const uint8_t b = text[at];
    if (b == sauce::end_of_file_mark) break;
    if (b == 0x1B && at + 1 < text.size() && text[at + 1] == '[') {
      at = control_sequence(text, at, canvas, pen);
      continue;
    }
    if (b == '\r') {
      canvas.move_to(canvas.row(), 0, at);
    } else if (b == '\n') {
      canvas.move_to(canvas.row() + 1, 0, at);
    } else if (b == '\t') {
      canvas.move_to(canvas.row(), (canvas.column() / tab_width + 1) * tab_width, at);
    } else if (b != 0x1B) {
      canvas.put(b, pen.attribute(), at);
    }
    ++at;
  }
  out.cells = canvas.picture();
  return out;
}

}  // namespace kelp::pictures
