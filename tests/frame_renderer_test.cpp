// SPDX-License-Identifier: MIT
// The window's pixels: each cell's glyph in its DAC colours, and the blink.

#include "display/frame_renderer.h"

#include <gtest/gtest.h>

#include "display/cell_look.h"
#include "tests/support/test_frame.h"

namespace kelp {
namespace {

constexpr uint32_t dac_to_argb(DacColor c) { return argb_of(rgb_of(c)); }

TEST(Renderer, CellsTakeTheirDacColoursThroughTheAttributePalette) {
  Frame f = test_frame();
  f.text[0] = 0xDB;
  f.text[1] = 0x06;  // brown, through DAC entry 20
  f.text[2] = 'A';
  f.text[3] = 0x1F;  // white on blue
  f.dac[2] = {63, 63, 63};
  FrameRenderer r;
  EXPECT_EQ(r.render(f).count, 25);  // the first frame is drawn whole
  const auto& px = r.pixels();
  EXPECT_EQ(px[0], dac_to_argb({42, 21, 0}));
  EXPECT_EQ(px[8], dac_to_argb({42, 21, 0}));     // ninth column of a full block
  EXPECT_EQ(px[9 + 0], dac_to_argb({0, 0, 42}));  // top-left of 'A' is background
  EXPECT_EQ(px[15 * frame_width + 9], dac_to_argb({0, 0, 42}));
  bool lit = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) lit |= px[static_cast<size_t>(y * frame_width + 9 + x)] == 0xFFFFFFFFu;
  EXPECT_TRUE(lit);
  // Writing DAC entry 2 changes nothing on a screen without colour 2.
  EXPECT_EQ(px[frame_width * 399 + 719], dac_to_argb({0, 0, 0}));
}

TEST(Renderer, BlinkHidesTheGlyphEverySixteenFrames) {
  Frame f = test_frame();
  f.text[0] = 0xDB;
  f.text[1] = 0x8F;
  FrameRenderer r;
  f.blink_visible = true;
  r.render(f);
  EXPECT_EQ(r.pixels()[0], 0xFFFFFFFFu);
  Frame hidden = f;
  hidden.blink_visible = false;
  const FrameRenderer::Rows rows = r.render(hidden);
  EXPECT_EQ(r.pixels()[0], 0xFF000000u);
  EXPECT_EQ(rows.first, 0);  // only the row of the blinking cell is redrawn
  EXPECT_EQ(rows.count, 1);
  EXPECT_EQ(r.render(hidden).count, 0);
  EXPECT_FALSE(looks_same(f, hidden));
  Frame plain = test_frame(), plain_other_phase = plain;
  plain_other_phase.blink_visible = false;
  EXPECT_TRUE(looks_same(plain, plain_other_phase));  // nothing blinks: the phase is invisible
}

}  // namespace
}  // namespace kelp
