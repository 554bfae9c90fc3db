#include "present/frame_renderer.h"

#include <algorithm>

#include "present/vga_font.h"

namespace kelp {

namespace {

// The cursor blinks every 8 frames; it is drawn only when the program shows it.
bool cursor_lit(const Frame& f) { return !f.cursor.hidden && (f.number / 8) % 2 == 0; }

bool any_blinking(const Frame& f) {
  for (size_t i = 1; i < f.text.size(); i += 2)
    if (f.text[i] & 0x80) return true;
  return false;
}

void draw_cell(uint32_t* out, uint8_t character, bool hidden, uint32_t fg, uint32_t bg) {
  for (int y = 0; y < 16; ++y, out += frame_width)
    for (int x = 0; x < 9; ++x) out[x] = !hidden && glyph_pixel(character, x, y) ? fg : bg;
}

}  // namespace

FrameRenderer::Rows FrameRenderer::render(const Frame& f) {
  std::array<uint32_t, 16> colour{};
  for (int i = 0; i < 16; ++i)
    colour[static_cast<size_t>(i)] = dac_to_argb(f.dac[attribute_palette[static_cast<size_t>(i)]]);
  int first = screen_rows, last = -1;
  const bool cursor_now = cursor_lit(f);
  for (int row = 0; row < screen_rows; ++row) {
    for (int col = 0; col < screen_columns; ++col) {
      const TextCell c = f.cell(row + 1, col + 1);
      const Look look{c.character, (c.attribute & 0x80) != 0 && !f.blink_visible, colour[c.attribute & 0x0F],
                      colour[(c.attribute >> 4) & 0x07]};
      const bool under_cursor = (cursor_drawn_ && cursor_.row == row && cursor_.column == col) ||
                                (cursor_now && f.cursor.row == row && f.cursor.column == col);
      Look& was = drawn_[static_cast<size_t>(row * screen_columns + col)];
      if (valid_ && was == look && !under_cursor) continue;
      was = look;
      draw_cell(pixels_.data() + static_cast<size_t>(row * 16 * frame_width + col * 9), look.character, look.hidden,
                look.fg, look.bg);
      first = std::min(first, row);
      last = std::max(last, row);
    }
  }
  if (cursor_now && f.cursor.row < screen_rows && f.cursor.column < screen_columns) {
    const uint32_t fg = drawn_[static_cast<size_t>(f.cursor.row * screen_columns + f.cursor.column)].fg;
    for (int y = f.cursor.start_line; y <= std::min<int>(f.cursor.end_line, 15); ++y) {
      uint32_t* out = pixels_.data() + static_cast<size_t>((f.cursor.row * 16 + y) * frame_width + f.cursor.column * 9);
      std::fill(out, out + 8, fg);
    }
  }
  cursor_drawn_ = cursor_now;
  cursor_ = f.cursor;
  valid_ = true;
  if (last < 0) return {};
  return {first, last - first + 1};
}

bool looks_same(const Frame& a, const Frame& b) {
  if (a.text != b.text || a.dac != b.dac || !(a.cursor == b.cursor)) return false;
  if (cursor_lit(a) != cursor_lit(b)) return false;
  return a.blink_visible == b.blink_visible || !any_blinking(a);
}

}  // namespace kelp
