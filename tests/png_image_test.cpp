// SPDX-License-Identifier: MIT
// PNG bytes read back by libpng itself give the very pixels that went in.

#include "display/png_image.h"

#include <gtest/gtest.h>
#include <png.h>

namespace kelp {
namespace {

TEST(PngImage, RoundTripsEveryPixel) {
  const int w = 5, h = 3;
  std::vector<uint32_t> argb(w * h);
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0A1B2C);
  std::string error;
  const std::vector<uint8_t> bytes = encode_png(argb.data(), w, h, error);
  ASSERT_FALSE(bytes.empty()) << error;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(image.width, static_cast<png_uint_32>(w));
  EXPECT_EQ(image.height, static_cast<png_uint_32>(h));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint32_t got = 0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    EXPECT_EQ(got, argb[i]) << i;
  }
}

// Icons keep their alpha, screens drop it: a picture of half-transparent pixels read back both ways.
TEST(PngImage, AlphaKeptOnlyWhenAsked) {
  const int w = 4, h = 2;
  std::vector<uint32_t> argb(w * h);
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = static_cast<uint32_t>(i * 0x20) << 24 | 0x00336699u;
  for (const PngAlpha alpha : {PngAlpha::kept, PngAlpha::dropped}) {
    std::string error;
    const std::vector<uint8_t> bytes = encode_png(argb.data(), w, h, error, alpha);
    ASSERT_FALSE(bytes.empty()) << error;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0);
    EXPECT_EQ((image.format & PNG_FORMAT_FLAG_ALPHA) != 0, alpha == PngAlpha::kept);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr), 0);
    for (size_t i = 0; i < argb.size(); ++i) {
      EXPECT_EQ(rgba[4 * i], 0x33);
      EXPECT_EQ(rgba[4 * i + 2], 0x99);
      EXPECT_EQ(rgba[4 * i + 3], alpha == PngAlpha::kept ? argb[i] >> 24 : 0xFF) << i;
    }
  }
}

}  // namespace
}  // namespace kelp
