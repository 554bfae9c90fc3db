// SPDX-License-Identifier: MIT
// The terminal's output: what changed, in code page 437's characters and the terminal's colours.

#include "present/terminal_painter.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_frame.h"

namespace kelp {
namespace {

TEST(TerminalPainter, DrawsOnlyChangedCells) {
  TerminalPainter p(TerminalColours::truecolor);
  Frame f = test_frame();
  const std::string first = p.paint(f, 80, 25);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(p.paint(f, 80, 25), "\x1b[?2026h\x1b[?2026l");
  f.text[2 * (21 * 80 + 20)] = 'K';  // row 22, column 21
  const std::string one = p.paint(f, 80, 25);
  EXPECT_NE(one.find("\x1b[22;21H"), std::string::npos);
  EXPECT_NE(one.find('K'), std::string::npos);
  EXPECT_EQ(one.find("\x1b[2J"), std::string::npos);
  // A wider terminal is redrawn whole, the picture centred: row 1 at line 3, column 11.
  const std::string wide = p.paint(f, 100, 30);
  EXPECT_NE(wide.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(wide.find("\x1b[3;11H"), std::string::npos);
  EXPECT_NE(wide.find("\x1b[27;11H"), std::string::npos);
  EXPECT_EQ(wide.find("\x1b[1;1H"), std::string::npos);
}

TEST(TerminalPainter, MapsCodePage437AndColourModes) {
  TerminalPainter truecolor(TerminalColours::truecolor), palette(TerminalColours::palette256);
  Frame f = test_frame();
  f.text[0] = 0xDB;
  f.text[1] = 0x0E;
  f.text[2] = 0x00;
  f.text[4] = 0x7F;
  const std::string t = truecolor.paint(f, 80, 25);
  EXPECT_NE(t.find("\xE2\x96\x88"), std::string::npos);  // U+2588
  EXPECT_NE(t.find("\xE2\x8C\x82"), std::string::npos);  // 0x7F: U+2302
  EXPECT_NE(t.find("38;2;255;255;85"), std::string::npos);
  const std::string p = palette.paint(f, 80, 25);
  EXPECT_NE(p.find("38;5;227"), std::string::npos);  // yellow's nearest
  EXPECT_EQ(nearest_xterm_colour(0x000000), 16);
  EXPECT_EQ(nearest_xterm_colour(0xFFFFFF), 231);
  EXPECT_EQ(nearest_xterm_colour(0x555555), 240);
}

// On the Linux console: colours by number, the console's palette set to what the DAC
// shows, only the entries that changed, and every cell drawn again when one did.
TEST(TerminalPainter, LinuxConsoleDrawsByNumberAndSetsItsPalette) {
  TerminalPainter console(TerminalColours::console16);
  Frame f = test_frame();
  f.text[0] = 0xDB;
  f.text[1] = 0x1E;  // yellow (VGA 14, console 11) on blue (VGA 1, console 4)
  f.text[3] = 0x06;  // brown, through DAC entry 20
  const std::string first = console.paint(f, 80, 25);
  EXPECT_NE(first.find("\x1b]P0000000"), std::string::npos);
  EXPECT_NE(first.find("\x1b]P40000aa"), std::string::npos);  // VGA blue is the console's 4
  EXPECT_NE(first.find("\x1b]P3aa5500"), std::string::npos);  // brown: DAC 20, console 3
  EXPECT_NE(first.find("\x1b]Pbffff55"), std::string::npos);
  EXPECT_NE(first.find("\x1b[1;33;44m\xE2\x96\x88"), std::string::npos);  // bright by bold
  EXPECT_NE(first.find("\x1b[22;33;40m"), std::string::npos);
  EXPECT_EQ(first.find("38;"), std::string::npos);
  EXPECT_EQ(console.paint(f, 80, 25), "\x1b[?2026h\x1b[?2026l");
  // A fade step: DAC entry 20 darker. One palette entry changes, and all cells are drawn.
  f.dac[20] = {21, 10, 0};
  const std::string faded = console.paint(f, 80, 25);
  EXPECT_NE(faded.find("\x1b]P3552800"), std::string::npos);
  EXPECT_EQ(faded.find("\x1b]P0"), std::string::npos);
  EXPECT_NE(faded.find("\x1b[1;1H"), std::string::npos);
  EXPECT_GT(faded.size(), 2000u);
  EXPECT_EQ(faded.find("\x1b[2J"), std::string::npos);
}

}  // namespace
}  // namespace kelp
