// SPDX-License-Identifier: MIT
// The one key table: its rows are consistent, and the window, the terminal and the page turn
// the same key into the same BIOS entry through it.

#include "console/pc_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/bios_keys.h"
#include "present/sdl_keys.h"
#include "present/terminal_keys.h"

namespace kelp {
namespace {

using pc_keys::PcKey;

bool keypad_sign(const PcKey& k) { return k.keypad == '*' || k.keypad == '-' || k.keypad == '+'; }

TEST(PcKeys, NamesAndUsagesAreUniqueAndEveryCharacterFindsItsKey) {
  std::set<std::string_view> names;
  std::set<uint8_t> usages;
  for (const PcKey& k : pc_keys::keys) {
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    EXPECT_TRUE(usages.insert(k.usb_usage).second) << k.name;
    EXPECT_EQ(pc_keys::by_name(k.name), &k);
    if (k.normal == 0) continue;
    EXPECT_EQ(pc_keys::by_scan(k.scan), &k) << k.name << ": another row comes first for its scan code";
    for (const auto& [character, mods] :
         {std::pair{k.normal, int{bios::none}}, std::pair{k.shifted, int{bios::shift}}}) {
      const KeyEntry want{static_cast<uint8_t>(character), k.scan};
      EXPECT_EQ(bios::entry_for_char(want.character), want) << k.name << " " << character;
      EXPECT_EQ(bios::entry_for_key(k.scan, mods), want) << k.name << " " << character;
    }
  }
}

// The page keeps its own table (it hands the core a scan code): every key of the table by
// the same name and scan code, but the keypad's signs, whose character a scan code alone
// cannot carry.
TEST(PcKeys, ThePagesTableIsTheKeyTable) {
  std::ifstream in(KELP_SOURCE_DIR "/web/page/kelp-page.js");
  ASSERT_TRUE(in) << "web/page/kelp-page.js";
  std::stringstream text;
  text << in.rdbuf();
  const std::string page = text.str();
  const size_t start = page.find("const SCAN = {");
  ASSERT_NE(start, std::string::npos);
  const size_t end = page.find("};", start);
  ASSERT_NE(end, std::string::npos);
  const std::string block = page.substr(start, end - start);
  std::map<std::string, int> listed;
  const std::regex entry(R"((\w+):\s*0x([0-9A-Fa-f]+))");
  for (auto it = std::sregex_iterator(block.begin(), block.end(), entry); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(listed.emplace((*it)[1].str(), std::stoi((*it)[2].str(), nullptr, 16)).second) << (*it)[1];
  ASSERT_FALSE(listed.empty());

  for (const auto& [name, scan] : listed) {
    const PcKey* k = pc_keys::by_name(name);
    ASSERT_NE(k, nullptr) << "the page names a key the table does not: " << name;
    EXPECT_EQ(scan, k->scan) << name;
  }
  for (const PcKey& k : pc_keys::keys) EXPECT_EQ(listed.count(std::string(k.name)), keypad_sign(k) ? 0u : 1u) << k.name;
}

// The same key, modifiers held, from the window (SDL's own scancode names) and from the
// terminal (its escape sequences) makes the entry the BIOS makes of the table's row.
TEST(PcKeys, TheWindowAndTheTerminalGiveAKeyTheSameEntry) {
  struct Case {
    const char* name;
    SDL_Scancode sdl;
    const char* terminal;
    uint16_t kmod;
    int mods;
  };
  const Case cases[] = {
      {"ArrowUp", SDL_SCANCODE_UP, "\x1b[A", KMOD_NONE, bios::none},
      {"ArrowUp", SDL_SCANCODE_UP, "\x1b[1;3A", KMOD_LALT, bios::alt},
      {"ArrowDown", SDL_SCANCODE_DOWN, "\x1bOB", KMOD_NONE, bios::none},
      {"ArrowRight", SDL_SCANCODE_RIGHT, "\x1b[1;5C", KMOD_LCTRL, bios::ctrl},
      {"ArrowLeft", SDL_SCANCODE_LEFT, "\x1b[D", KMOD_NONE, bios::none},
      {"Home", SDL_SCANCODE_HOME, "\x1b[H", KMOD_NONE, bios::none},
      {"Home", SDL_SCANCODE_HOME, "\x1b[7~", KMOD_NONE, bios::none},
      {"End", SDL_SCANCODE_END, "\x1b[4~", KMOD_NONE, bios::none},
      {"Insert", SDL_SCANCODE_INSERT, "\x1b[2~", KMOD_NONE, bios::none},
      {"Delete", SDL_SCANCODE_DELETE, "\x1b[3~", KMOD_NONE, bios::none},
      {"PageUp", SDL_SCANCODE_PAGEUP, "\x1b[5~", KMOD_NONE, bios::none},
      {"PageDown", SDL_SCANCODE_PAGEDOWN, "\x1b[6~", KMOD_NONE, bios::none},
      {"F1", SDL_SCANCODE_F1, "\x1bOP", KMOD_NONE, bios::none},
      {"F1", SDL_SCANCODE_F1, "\x1b[1;2P", KMOD_LSHIFT, bios::shift},
      {"F4", SDL_SCANCODE_F4, "\x1b[14~", KMOD_NONE, bios::none},
      {"F5", SDL_SCANCODE_F5, "\x1b[15;5~", KMOD_RCTRL, bios::ctrl},
      {"F6", SDL_SCANCODE_F6, "\x1b[17~", KMOD_NONE, bios::none},
      {"F10", SDL_SCANCODE_F10, "\x1b[21;3~", KMOD_LALT, bios::alt},
      {"F11", SDL_SCANCODE_F11, "\x1b[23~", KMOD_NONE, bios::none},
      {"F12", SDL_SCANCODE_F12, "\x1b[24~", KMOD_NONE, bios::none},
      {"KeyQ", SDL_SCANCODE_Q, "q", KMOD_NONE, bios::none},
      {"KeyQ", SDL_SCANCODE_Q, "Q", KMOD_LSHIFT, bios::shift},
      {"KeyQ", SDL_SCANCODE_Q, "\x11", KMOD_LCTRL, bios::ctrl},
      {"KeyQ", SDL_SCANCODE_Q, "\x1bq", KMOD_LALT, bios::alt},
      {"Digit7", SDL_SCANCODE_7, "&", KMOD_LSHIFT, bios::shift},
      {"Backquote", SDL_SCANCODE_GRAVE, "~", KMOD_RSHIFT, bios::shift},
      {"Slash", SDL_SCANCODE_SLASH, "/", KMOD_NONE, bios::none},
      {"Enter", SDL_SCANCODE_RETURN, "\r", KMOD_NONE, bios::none},
      {"NumpadEnter", SDL_SCANCODE_KP_ENTER, "\x1b[57414u", KMOD_NONE, bios::none},
      {"Escape", SDL_SCANCODE_ESCAPE, "\x1b[27u", KMOD_NONE, bios::none},
      {"Tab", SDL_SCANCODE_TAB, "\t", KMOD_NONE, bios::none},
      {"Backspace", SDL_SCANCODE_BACKSPACE, "\x7f", KMOD_NONE, bios::none},
      {"Space", SDL_SCANCODE_SPACE, " ", KMOD_NONE, bios::none},
  };
  for (const Case& c : cases) {
    const PcKey* key = pc_keys::by_name(c.name);
    ASSERT_NE(key, nullptr) << c.name;
    const auto want = bios::entry_for_key(*key, c.mods);
    ASSERT_TRUE(want.has_value()) << c.name;

    SDL_Keysym sym{};
    sym.scancode = c.sdl;
    sym.mod = c.kmod;
    EXPECT_EQ(key_press_for(sym).entry, want) << c.name << " in the window";

    TerminalKeyParser parser;
    const std::vector<TerminalKey> typed = parser.feed(c.terminal);
    ASSERT_EQ(typed.size(), 1u) << c.name << " in the terminal";
    EXPECT_EQ(typed[0].press.entry, want) << c.name << " in the terminal";
  }
}

// The keypad shares its scan codes with the cursor keys: its digits and point type with Num
// Lock only, its signs always, and a cursor key never types a digit.
TEST(PcKeys, TheKeypadByNumLockAndItsSignsAlways) {
  struct Case {
    SDL_Scancode sdl;
    uint16_t kmod;
    KeyEntry want;
  };
  const Case cases[] = {
      {SDL_SCANCODE_KP_8, KMOD_NUM, {'8', 0x48}},
      {SDL_SCANCODE_KP_8, KMOD_NONE, {0, 0x48}},
      {SDL_SCANCODE_UP, KMOD_NUM, {0, 0x48}},
      {SDL_SCANCODE_KP_5, KMOD_NUM, {'5', 0x4C}},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, {'.', 0x53}},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NONE, {0, 0x53}},
      {SDL_SCANCODE_DELETE, KMOD_NUM, {0, 0x53}},
      {SDL_SCANCODE_KP_MINUS, KMOD_NONE, {'-', 0x4A}},
      {SDL_SCANCODE_KP_PLUS, KMOD_LALT, {'+', 0x4E}},
      {SDL_SCANCODE_KP_MULTIPLY, KMOD_NUM, {'*', 0x37}},
      {SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, {'/', 0x35}},
      {SDL_SCANCODE_KP_ENTER, KMOD_LCTRL, {0x0A, 0x1C}},
      {SDL_SCANCODE_MINUS, KMOD_NUM, {'-', 0x0C}},
      {SDL_SCANCODE_1, KMOD_CAPS, {'1', 0x02}},  // Caps Lock shifts letters only
  };
  for (const Case& c : cases) {
    SDL_Keysym sym{};
    sym.scancode = c.sdl;
    sym.mod = c.kmod;
    EXPECT_EQ(key_press_for(sym).entry, c.want) << SDL_GetScancodeName(c.sdl) << " mod " << c.kmod;
  }
}

}  // namespace
}  // namespace kelp
