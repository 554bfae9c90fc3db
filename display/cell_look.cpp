// SPDX-License-Identifier: MIT
// The look of a cell, kept apart from every output so that all of them agree.

#include "display/cell_look.h"

namespace kelp {

namespace {

bool any_blinking(const Frame& f) {
  if (!f.blink_enabled) return false;
  for (size_t i = 1; i < f.text.size(); i += 2)
    if (f.text[i] & 0x80) return true;
  return false;
}

}  // namespace

CellColours cell_colours(const Frame& f, int row, int column) {
  const uint8_t a = f.cell(row, column).attribute;
  return {static_cast<uint8_t>(a & 0x0F), static_cast<uint8_t>((a >> 4) & 0x07)};
}

Rgb text_colour(const Frame& f, int number) { return rgb_of(f.dac[attribute_palette[number & 0x0F]]); }

CellLook cell_look(const Frame& f, int row, int column) {
  const TextCell c = f.cell(row, column);
  const CellColours colours = cell_colours(f, row, column);
  // With blinking off, bit 7 is the background's bright bit.
  const int background = f.blink_enabled ? colours.background : (c.attribute >> 4) & 0x0F;
  return {c.character, f.blink_enabled && (c.attribute & 0x80) != 0 && !f.blink_visible,
          text_colour(f, colours.foreground), text_colour(f, background)};
}

Rgb border_colour(const Frame& f) { return text_colour(f, 0); }

bool cursor_lit(const Frame& f) { return !f.cursor.hidden && (f.number / 8) % 2 == 0; }

bool looks_same(const Frame& a, const Frame& b) {
  if (a.text != b.text || a.dac != b.dac || !(a.cursor == b.cursor) || a.blink_enabled != b.blink_enabled) return false;
  if (cursor_lit(a) != cursor_lit(b)) return false;
  return a.blink_visible == b.blink_visible || !any_blinking(a);
}

}  // namespace kelp
