// SPDX-License-Identifier: MIT
// The one look of a cell, and the window's pixels and the terminal's colours held to it.

#include "display/cell_look.h"

#include <gtest/gtest.h>

#include <string>

#include "display/frame_renderer.h"
#include "display/vga_font.h"
#include "present/terminal_painter.h"

namespace kelp {
namespace {

struct Case {
  const char* what;
  uint8_t attribute;
  int dac_entry;  // set to `colour` before drawing; -1 for none
  DacColor colour;
  bool blink_visible;
  CellLook want;
};

std::string truecolor(Rgb fg, Rgb bg) {
  return "38;2;" + std::to_string(fg.red) + ';' + std::to_string(fg.green) + ';' + std::to_string(fg.blue) + ";48;2;" +
         std::to_string(bg.red) + ';' + std::to_string(bg.green) + ';' + std::to_string(bg.blue) + 'm';
}

TEST(CellLook, WindowPixelsAndTerminalColoursAgreeWithTheLook) {
  const Rgb black{0, 0, 0}, grey{170, 170, 170}, white{255, 255, 255}, brown{170, 85, 0}, blue{0, 0, 170};
  const Case cases[] = {
      {"default grey on black", 0x07, -1, {}, true, {0xDB, false, grey, black}},
      {"colour 6 goes through DAC entry 20", 0x16, -1, {}, true, {0xDB, false, brown, blue}},
      {"bright colours go through entries 56..63", 0x0F, -1, {}, true, {0xDB, false, white, black}},
      {"a rewritten DAC entry shows at once", 0x02, 2, {63, 63, 63}, true, {0xDB, false, white, black}},
      {"6-bit components round to 8 bits", 0x01, 1, {1, 21, 62}, true, {0xDB, false, {4, 85, 251}, black}},
      {"background colour 8..15 is the blink bit", 0xF0, 0, {0, 0, 0}, true, {0xDB, false, black, grey}},
      {"blinking in the visible phase", 0x8E, -1, {}, true, {0xDB, false, {255, 255, 85}, black}},
      {"blinking in the hidden phase", 0x8E, -1, {}, false, {0xDB, true, {255, 255, 85}, black}},
      {"the hidden phase leaves non-blinking cells alone", 0x0E, -1, {}, false, {0xDB, false, {255, 255, 85}, black}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame f;
    for (size_t i = 0; i < f.text.size(); i += 2) f.text[i + 1] = 0x07;
    for (int i = 0; i < 64; ++i) f.dac[static_cast<size_t>(i)] = default_dac_entry(i);
    if (c.dac_entry >= 0) f.dac[static_cast<size_t>(c.dac_entry)] = c.colour;
    f.cursor.hidden = true;
    f.blink_visible = c.blink_visible;
    // The terminal is first shown the frame without the cell, so that only the cell is drawn,
    // and ends in a colour no case uses, so that the cell's colour is written out.
    f.text[f.text.size() - 1] = 0x4C;
    TerminalPainter painter(TerminalColours::truecolor);
    painter.paint(f, 80, 25);
    f.text[2 * (4 * 80 + 9)] = 0xDB;  // row 5, column 10: a full block
    f.text[2 * (4 * 80 + 9) + 1] = c.attribute;
    const CellLook look = cell_look(f, 5, 10);
    EXPECT_EQ(look, c.want);

    FrameRenderer renderer;
    renderer.render(f);
    const uint32_t shown = renderer.pixels()[static_cast<size_t>(4 * 16 * frame_width + 9 * 9 + 4)];
    EXPECT_EQ(shown, argb_of(look.hidden ? look.background : look.foreground));

    const std::string out = painter.paint(f, 80, 25);
    const size_t at = out.find("\x1b[5;10H");
    ASSERT_NE(at, std::string::npos);
    const std::string cell = out.substr(at);
    EXPECT_NE(cell.find(truecolor(look.foreground, look.background)), std::string::npos) << cell;
    EXPECT_NE(cell.find(look.hidden ? " " : "\xE2\x96\x88"), std::string::npos);
  }
}

TEST(CellLook, FramesLookAlikeUnlessSomethingVisibleDiffers) {
  Frame a;
  a.cursor.hidden = true;
  Frame b = a;
  b.number = 7;
  b.machine_ns = 123;
  EXPECT_TRUE(looks_same(a, b));  // only number and time differ
  b.dac[200] = {1, 0, 0};
  EXPECT_FALSE(looks_same(a, b));
  Frame shown = a;
  shown.cursor.hidden = false;
  Frame later = shown;
  later.number = 8;  // the cursor's blink phase turns every 8 frames
  EXPECT_FALSE(looks_same(shown, later));
}

TEST(Colour, SixBitComponentsScaleToEightBits) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 0}, {1, 4}, {21, 85}, {42, 170}, {63, 255}, {65, 4}};
  for (auto [v, want] : cases) EXPECT_EQ(dac_to_8bit(v), want) << int(v);
  EXPECT_EQ(argb_of(rgb_of({63, 0, 42})), 0xFFFF00AAu);
}

}  // namespace
}  // namespace kelp
