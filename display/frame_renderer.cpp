// SPDX-License-Identifier: MIT
// The picture of a frame as the window shows it, redrawn cell by cell as looks change.

#include "display/frame_renderer.h"

#include <algorithm>

#include "display/vga_font.h"

namespace kelp {

namespace {

void draw_cell(uint32_t* out, const CellLook& look, const uint8_t* font) {
  const uint32_t fg = argb_of(look.foreground), bg = argb_of(look.background);
  for (int y = 0; y < cell_height; ++y, out += frame_width)
    for (int x = 0; x < cell_width; ++x) out[x] = !look.hidden && glyph_pixel(look.glyph, x, y, font) ? fg : bg;
}

}  // namespace

FrameRenderer::Rows FrameRenderer::render(const Frame& f) {
  int first = screen_rows, last = -1;
  if (f.font != font_) valid_ = false;  // every glyph may have changed
  font_ = f.font;
  const uint8_t* font = font_ ? font_->data() : nullptr;
  const bool cursor_now = cursor_lit(f);
  for (int row = 0; row < screen_rows; ++row) {
    for (int col = 0; col < screen_columns; ++col) {
      const CellLook look = cell_look(f, row + 1, col + 1);
      const bool under_cursor = (cursor_drawn_ && cursor_.row == row && cursor_.column == col) ||
                                (cursor_now && f.cursor.row == row && f.cursor.column == col);
      CellLook& was = drawn_[static_cast<size_t>(row * screen_columns + col)];
      if (valid_ && was == look && !under_cursor) continue;
      was = look;
      draw_cell(pixels_.data() + static_cast<size_t>(row * cell_height * frame_width + col * cell_width), look, font);
      first = std::min(first, row);
      last = std::max(last, row);
    }
  }
  if (cursor_now && f.cursor.row < screen_rows && f.cursor.column < screen_columns) {
    const uint32_t fg =
        argb_of(drawn_[static_cast<size_t>(f.cursor.row * screen_columns + f.cursor.column)].foreground);
    for (int y = f.cursor.start_line; y <= std::min<int>(f.cursor.end_line, cell_height - 1); ++y) {
      uint32_t* out = pixels_.data() + static_cast<size_t>((f.cursor.row * cell_height + y) * frame_width +
                                                           f.cursor.column * cell_width);
      std::fill(out, out + 8, fg);
    }
  }
  cursor_drawn_ = cursor_now;
  cursor_ = f.cursor;
  valid_ = true;
  if (last < 0) return {};
  return {first, last - first + 1};
}

}  // namespace kelp
