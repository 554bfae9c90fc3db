// SPDX-License-Identifier: MIT
// The terminal's keys: bytes, escape sequences and kitty key codes as BIOS keys.

#include "present/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/bios_keys.h"
#include "console/cp437.h"

namespace kelp {
namespace {

TEST(TerminalKeys, BytesAndSequences) {
  struct Case {
    std::string bytes;
    std::vector<KeyEntry> want;
  };
  const Case cases[] = {
      {"a", {{'a', 0x1E}}},
      {"Q ", {{'Q', 0x10}, {' ', 0x39}}},
      {"\r", {{0x0D, 0x1C}}},
      {"\x7f", {{0x08, 0x0E}}},
      {"\x1b", {{0x1B, 0x01}}},
      {"\x1b[A\x1b[6~", {{0, 0x48}, {0, 0x51}}},
      {"\x1bOP\x1b[15~\x1b[24~", {{0, 0x3B}, {0, 0x3F}, {0, 0x86}}},
      {"\x1b[1;5A", {{0, 0x48}}},
      {"\x1bx", {{0, 0x2D}}},                              // Alt+x
      {"\xc3\xaf", {{0x8B, 0}}},                           // ï as code page 437
      {"\x1b[97u\x1b[97;2u", {{'a', 0x1E}, {'A', 0x1E}}},  // kitty
      {"\x1b[13u\x1b[27u", {{0x0D, 0x1C}, {0x1B, 0x01}}},
      {"\x1b[97;1:3u", {}},          // kitty: a key coming up
      {"\x1b[?11u\x1b[?62;4c", {}},  // replies to queries
  };
  for (const Case& c : cases) {
    TerminalKeyParser p;
    std::vector<KeyEntry> got;
    for (const TerminalKey& k : p.feed(c.bytes)) {
      EXPECT_FALSE(k.quit);
      ASSERT_TRUE(k.press.entry.has_value()) << c.bytes;
      got.push_back(*k.press.entry);
    }
    EXPECT_EQ(got, c.want) << c.bytes;
  }
}

// Glyphs whose code page 437 byte is a control byte (U+2665 is 0x03, Ctrl-C's) arrive
// as text: each is a key for the show, typed or as a kitty key code, never a quit.
TEST(TerminalKeys, GlyphsOnControlBytesAreKeysNotControls) {
  const auto& unicode = cp437::to_unicode();
  std::vector<uint8_t> bytes;
  for (int b = 1; b < 0x20; ++b) bytes.push_back(static_cast<uint8_t>(b));
  bytes.push_back(0x7F);
  for (uint8_t b : bytes) {
    std::string utf8;
    cp437::append_utf8(utf8, unicode[b]);
    const std::string kitty = "\x1b[" + std::to_string(static_cast<uint32_t>(unicode[b])) + "u";
    const std::string ctrl_kitty = "\x1b[" + std::to_string(static_cast<uint32_t>(unicode[b])) + ";5u";
    for (const std::string& form : {utf8, kitty, ctrl_kitty}) {
      TerminalKeyParser p;
      const auto keys = p.feed(form);
      ASSERT_EQ(keys.size(), 1u) << int{b};
      EXPECT_FALSE(keys[0].quit) << int{b};
      ASSERT_TRUE(keys[0].press.entry.has_value()) << int{b};
      EXPECT_EQ(*keys[0].press.entry, (KeyEntry{b, 0})) << int{b};
    }
  }
}

TEST(TerminalKeys, ModifiersAloneCtrlCAndSplitSequences) {
  TerminalKeyParser p;
  const auto shift = p.feed("\x1b[57441;2u");  // kitty: left Shift going down
  ASSERT_EQ(shift.size(), 1u);
  EXPECT_FALSE(shift[0].press.entry.has_value());
  EXPECT_FALSE(shift[0].quit);
  EXPECT_TRUE(p.feed("\x1b[57441;2:3u").empty());  // and coming up
  const auto ctrl_c = p.feed("\x03");
  ASSERT_EQ(ctrl_c.size(), 1u);
  EXPECT_TRUE(ctrl_c[0].quit);
  EXPECT_TRUE(p.feed("\x1b[99;5u")[0].quit);
  // Ctrl-Z stops the program as a shell would, by byte or as a key report; it is no key.
  for (const char* z : {"\x1a", "\x1b[122;5u"}) {
    const auto stop = p.feed(z);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_TRUE(stop[0].suspend);
    EXPECT_FALSE(stop[0].quit);
  }
  EXPECT_TRUE(p.feed("\x1b[2").empty());  // cut off: waits for the rest
  const auto rest = p.feed("1~");
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(*rest[0].press.entry, (KeyEntry{0, 0x44}));  // F10
}

// A paste of an endless unfinished sequence is dropped as it comes, read by read, and
// what follows it is read as keys again: by its final byte, or by any byte that cannot be
// part of it.
TEST(TerminalKeys, AnOverlongSequenceIsDroppedAndTheKeysAfterItCount) {
  std::string run;
  for (int i = 0; i < 500'000; ++i) run += "1;";  // 1 MB
  struct Case {
    std::string after;
    std::vector<KeyEntry> want;
    bool quit;
  };
  const Case cases[] = {
      {"Ab", {{'b', 0x30}}, false},    // its final byte ends it
      {"\x03", {}, true},              // Ctrl-C cuts it short
      {"\x1b[A", {{0, 0x48}}, false},  // so does the next sequence
      {"~\x1b[97;2u", {{'A', 0x1E}}, false},
      {" b", {{' ', 0x39}, {'b', 0x30}}, false},  // a space is no part of a key's report
  };
  for (const Case& c : cases) {
    TerminalKeyParser p;
    std::vector<KeyEntry> got;
    bool quit = false;
    const std::string bytes = "\x1b[" + run + c.after;
    for (size_t at = 0; at < bytes.size(); at += 256) {  // as the terminal's reads bring it
      for (const TerminalKey& k : p.feed(bytes.substr(at, 256))) {
        quit = quit || k.quit;
        if (k.press.entry) got.push_back(*k.press.entry);
      }
    }
    EXPECT_EQ(got, c.want) << c.after;
    EXPECT_EQ(quit, c.quit) << c.after;
  }
  // A sequence just under the cap, cut anywhere, is still a key.
  const std::string longest = "\x1b[" + std::string(TerminalKeyParser::max_sequence - 8, '0') + "97;2u";
  for (size_t cut = 2; cut < longest.size(); ++cut) {  // not after the Esc alone: that is the Esc key
    TerminalKeyParser p;
    EXPECT_TRUE(p.feed(longest.substr(0, cut)).empty()) << cut;
    const auto keys = p.feed(longest.substr(cut));
    ASSERT_EQ(keys.size(), 1u) << cut;
    EXPECT_EQ(*keys[0].press.entry, (KeyEntry{'A', 0x1E})) << cut;
  }
}

}  // namespace
}  // namespace kelp
