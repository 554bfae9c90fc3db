// SPDX-License-Identifier: MIT
// The code page 437 font's glyphs as the VGA draws them, nine columns wide.

#include "display/vga_font.h"

#include <gtest/gtest.h>

namespace kelp {
namespace {

TEST(Font, NinthColumnRepeatsTheEighthForLineDrawingOnly) {
  for (int y = 0; y < 16; ++y) {
    EXPECT_TRUE(glyph_pixel(0xDB, 8, y));  // full block reaches the ninth column
    EXPECT_TRUE(glyph_pixel(0xC4, 8, y) == glyph_pixel(0xC4, 7, y));
    EXPECT_FALSE(glyph_pixel(0xB2, 8, y));  // shade blocks (below 0xC0) do not
    EXPECT_FALSE(glyph_pixel(0xE0, 8, y));  // nor do the Greek letters above 0xDF
    EXPECT_FALSE(glyph_pixel(0x20, 3, y));
  }
  EXPECT_TRUE(glyph_pixel(0xDC, 0, 15));  // lower half block
  EXPECT_FALSE(glyph_pixel(0xDC, 0, 0));
}

}  // namespace
}  // namespace kelp
