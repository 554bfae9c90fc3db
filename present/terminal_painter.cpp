// SPDX-License-Identifier: MIT
// Escape codes that bring a terminal from one frame's look to the next.

#include "present/terminal_painter.h"

#include <climits>

#include "console/cp437.h"
#include "display/cell_look.h"

namespace kelp {

namespace {

uint32_t packed(Rgb c) { return argb_of(c) & 0xFFFFFF; }

void append_number(std::string& out, int v) { out += std::to_string(v); }

// The console numbers its colours as ANSI does (1 is red); text colours as the VGA does (1 is blue).
int ansi_number(uint32_t vga) { return static_cast<int>((vga & 8) | (vga & 1) << 2 | (vga & 2) | (vga & 4) >> 2); }

}  // namespace

int nearest_xterm_colour(uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
  auto distance = [&](int cr, int cg, int cb) {
    return (r - cr) * (r - cr) + (g - cg) * (g - cg) + (b - cb) * (b - cb);
  };
  int best = 16, best_d = INT_MAX;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k) {
        const int d = distance(levels[i], levels[j], levels[k]);
        if (d < best_d) {
          best_d = d;
          best = 16 + 36 * i + 6 * j + k;
        }
      }
  for (int i = 0; i < 24; ++i) {
    const int v = 8 + 10 * i;
    const int d = distance(v, v, v);
    if (d < best_d) {
      best_d = d;
      best = 232 + i;
    }
  }
  return best;
}

bool TerminalPainter::console_palette(std::string& out, const Frame& f) {
  bool changed = false;
  for (int n = 0; n < 16; ++n) {
    const uint32_t rgb = packed(text_colour(f, n));
    if (palette_known_ && palette_[static_cast<size_t>(n)] == rgb) continue;
    palette_[static_cast<size_t>(n)] = rgb;
    static constexpr char hex[] = "0123456789abcdef";
    out += "\x1b]P";
    out += hex[ansi_number(static_cast<uint32_t>(n))];
    for (int shift = 20; shift >= 0; shift -= 4) out += hex[rgb >> shift & 0xF];
    changed = true;
  }
  palette_known_ = true;
  return changed;
}

void TerminalPainter::colour(std::string& out, uint32_t fg, uint32_t bg) {
  if (colour_known_ && fg == current_fg_ && bg == current_bg_) return;
  if (colours_ == TerminalColours::console16) {  // bold makes a foreground bright there
    out += fg & 8 ? "\x1b[1;3" : "\x1b[22;3";
    out += static_cast<char>('0' + ansi_number(fg & 7));
    out += ";4";
    out += static_cast<char>('0' + ansi_number(bg & 7));
    out += 'm';
    current_fg_ = fg;
    current_bg_ = bg;
    colour_known_ = true;
    return;
  }
  const bool truecolor = colours_ == TerminalColours::truecolor;
  const auto one = [&](const char* truecolor_prefix, const char* palette_prefix, uint32_t rgb) {
    if (truecolor) {
      out += truecolor_prefix;
      for (int shift : {16, 8, 0}) {
        append_number(out, static_cast<int>(rgb >> shift & 0xFF));
        if (shift != 0) out += ';';
      }
    } else {
      out += palette_prefix;
      append_number(out, nearest_xterm_colour(rgb));
    }
  };
  out += "\x1b[";
  one("38;2;", "38;5;", fg);
  out += ';';
  one("48;2;", "48;5;", bg);
  out += 'm';
  current_fg_ = fg;
  current_bg_ = bg;
  colour_known_ = true;
}

std::string TerminalPainter::paint(const Frame& f, int cols, int rows) {
  std::string out;
  const bool numbered = colours_ == TerminalColours::console16;
  // By number, the border is colour 0 whatever it shows: the palette changes it.
  const uint32_t border = numbered ? 0 : packed(border_colour(f));
  const bool full = !valid_ || cols != cols_ || rows != rows_ || border != border_;
  // A console on a framebuffer may keep the old colours in cells already drawn: all are drawn again.
  const bool recolour = numbered && console_palette(out, f);
  const int x0 = (cols - screen_columns) / 2, y0 = (rows - screen_rows) / 2;
  out += "\x1b[?2026h";  // one update on terminals that can hold the screen
  if (full) {
    colour_known_ = false;
    colour(out, border, border);
    out += "\x1b[2J";
  }
  const auto& glyphs = cp437::to_unicode();
  int cursor_row = -1, cursor_col = -1;
  for (int r = 0; r < screen_rows; ++r) {
    for (int c = 0; c < screen_columns; ++c) {
      const CellLook look = cell_look(f, r + 1, c + 1);
      Cell cell{look.hidden ? U' ' : glyphs[look.glyph], packed(look.foreground), packed(look.background)};
      if (numbered) {
        const CellColours n = cell_colours(f, r + 1, c + 1);
        cell.fg = n.foreground;
        cell.bg = n.background;
      }
      Cell& was = drawn_[static_cast<size_t>(r * screen_columns + c)];
      if (!full && !recolour && was == cell) continue;
      was = cell;
      if (cursor_row != r || cursor_col != c) {
        out += "\x1b[";
        append_number(out, y0 + r + 1);
        out += ';';
        append_number(out, x0 + c + 1);
        out += 'H';
      }
      colour(out, cell.fg, cell.bg);
      cp437::append_utf8(out, cell.glyph);
      cursor_row = r;
      cursor_col = c + 1;
    }
  }
  out += "\x1b[?2026l";
  valid_ = true;
  cols_ = cols;
  rows_ = rows;
  border_ = border;
  return out;
}

}  // namespace kelp
