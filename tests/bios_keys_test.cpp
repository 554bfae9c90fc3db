// SPDX-License-Identifier: MIT
// The BIOS's keyboard buffer entries for keys, modifiers and characters.

#include "console/bios_keys.h"

#include <gtest/gtest.h>

#include "console/keyboard.h"

namespace kelp {
namespace {

TEST(BiosKeys, EntriesForKeysAndModifiers) {
  struct Case {
    uint8_t scan;
    int mods;
    KeyEntry want;
  };
  const Case cases[] = {
      {0x1E, bios::none, {'a', 0x1E}},  {0x1E, bios::shift, {'A', 0x1E}}, {0x1E, bios::ctrl, {0x01, 0x1E}},
      {0x1E, bios::alt, {0x00, 0x1E}},  {0x02, bios::shift, {'!', 0x02}}, {0x39, bios::none, {' ', 0x39}},
      {0x1C, bios::none, {0x0D, 0x1C}}, {0x01, bios::none, {0x1B, 0x01}}, {0x3B, bios::none, {0, 0x3B}},
      {0x3B, bios::shift, {0, 0x54}},   {0x48, bios::none, {0, 0x48}},    {0x86, bios::none, {0, 0x86}},
  };
  for (const Case& c : cases) {
    const auto e = bios::entry_for_key(c.scan, c.mods);
    ASSERT_TRUE(e.has_value()) << int(c.scan);
    EXPECT_EQ(*e, c.want) << int(c.scan) << " mods " << c.mods;
  }
  EXPECT_FALSE(bios::entry_for_key(0x7F, 0).has_value());
  EXPECT_EQ(*bios::entry_for_char('Z'), (KeyEntry{'Z', 0x2C}));
  EXPECT_EQ(*bios::entry_for_char(0x03), (KeyEntry{0x03, 0x2E}));
  EXPECT_EQ(*bios::entry_for_char(0x8B), (KeyEntry{0x8B, 0x00}));
}

}  // namespace
}  // namespace kelp
