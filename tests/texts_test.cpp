// SPDX-License-Identifier: MIT
// The string tables' lengths and placement.

#include "show/texts.h"

#include <gtest/gtest.h>

#include "console/console_services.h"

namespace kelp {
namespace {

TEST(CreditLines, LengthsAndStartColumns) {
  const int lengths[15] = {38, 39, 26, 33, 49, 30, 28, 24, 27, 54, 26, 3, 32, 3, 26};
  const int columns[15] = {21, 20, 27, 24, 16, 25, 26, 28, 26, 13, 27, 38, 24, 38, 27};
  for (size_t i = 0; i < 15; ++i) {
    const auto& line = texts::credit_lines[i];
    EXPECT_EQ(static_cast<int>(line.size()), lengths[i]) << "line " << i + 1;
    EXPECT_EQ(real_to_int16(static_cast<float>(80 - static_cast<int>(line.size())) / 2.0f), columns[i]) << i + 1;
    for (char c : line) EXPECT_GE(static_cast<uint8_t>(c), 0x20);
  }
  EXPECT_EQ(texts::credit_lines[1].substr(35, 1), "\xF8");
  EXPECT_EQ(texts::credit_lines[11], texts::credit_lines[13]);
}

TEST(EndScreen, FileListLogoAndSignOff) {
  const size_t names[3] = {13, 17, 16};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(texts::file_list[i].size(), names[i] + 3);
    EXPECT_EQ(texts::file_list[i].substr(0, 3), " \xFE ");
  }
  const size_t logo[15] = {61, 63, 64, 64, 63, 62, 62, 61, 61, 62, 63, 64, 64, 64, 63};
  for (size_t i = 0; i < 15; ++i) {
    const auto& line = texts::logo[i];
    EXPECT_EQ(line.size(), logo[i]) << "logo line " << i + 1;
    EXPECT_EQ(line[0], ' ');
    for (char c : line) {
      const auto b = static_cast<uint8_t>(c);
      EXPECT_TRUE((b >= 0x20 && b < 0x7F) || b == 0xF9) << int(b);
    }
  }
  EXPECT_EQ(texts::sign_off, " ZAZUv Productionz n\x8Bnetyph\x8Bve");
  EXPECT_EQ(texts::sign_off.size(), 30u);
}

}  // namespace
}  // namespace kelp
