// SPDX-License-Identifier: MIT
// The raster timing and the status register as functions of machine time.

#include "console/vga_timing.h"

#include <gtest/gtest.h>

#include <random>

namespace kelp::vga {
namespace {

uint64_t at_line(uint64_t frame, uint64_t line, uint64_t dot) {
  return time_of_dot(frame * dots_per_frame + line * dots_per_line + dot);
}

TEST(VgaTiming, FrameRateIsSeventyHertz) {
  EXPECT_EQ(frame_at(1'000'000'000), 70u);  // 70.087 frames in a second
  EXPECT_EQ(frame_at(frame_start(1000)), 1000u);
  EXPECT_EQ(frame_at(frame_start(1000) - 1), 999u);
  EXPECT_NEAR(static_cast<double>(frame_start(70'087)), 1e12, 1e7);  // 70.087 Hz over 1,000 s
}

TEST(VgaTiming, StatusBitsAcrossTheFrame) {
  struct Case {
    uint64_t line, dot;
    uint8_t status;
  };
  constexpr uint8_t de = status_display_disabled, both = status_display_disabled | status_vertical_retrace;
  const Case cases[] = {
      {0, 0, 0},    {0, 719, 0},    {0, 720, de},   {0, 899, de},     {399, 100, 0}, {399, 720, de},
      {400, 0, de}, {411, 899, de}, {412, 0, both}, {413, 899, both}, {414, 0, de},  {448, 899, de},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " dot " << c.dot);
    EXPECT_EQ(status_at(at_line(3, c.line, c.dot)).status, c.status);
  }
}

TEST(VgaTiming, StatusHoldsUntilItsValidityEnds) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20'000; ++i) {
    const uint64_t t = rng() % 10'000'000'000ull;
    const StatusReading r = status_at(t);
    ASSERT_GT(r.valid_until_ns, t);
    EXPECT_EQ(status_at(r.valid_until_ns - 1).status, r.status) << t;
  }
}

TEST(VgaTiming, RetraceWindowIsTwoLines) {
  const uint64_t begin = at_line(5, 412, 0);
  const uint64_t end = at_line(5, 414, 0);
  EXPECT_NEAR(static_cast<double>(end - begin), 63'555.0, 50.0);
}

}  // namespace
}  // namespace kelp::vga
