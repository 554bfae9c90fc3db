// SPDX-License-Identifier: MIT
// What the presenters make of frames and keys: glyph pixels, colours, terminal output,
// and the keys that reach the keyboard buffer.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "console/bios_keys.h"
#include "console/cp437.h"
#include "display/frame_renderer.h"
#include "display/vga_font.h"
#include "present/sdl_keys.h"
#include "present/terminal_capabilities.h"
#include "present/terminal_keys.h"
#include "present/terminal_painter.h"

namespace kelp {
namespace {

constexpr uint32_t dac_to_argb(DacColor c) { return argb_of(rgb_of(c)); }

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

TEST(Colour, SixBitComponentsScaleToEightBits) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 0}, {1, 4}, {21, 85}, {42, 170}, {63, 255}, {65, 4}};
  for (auto [v, want] : cases) EXPECT_EQ(dac_to_8bit(v), want) << int(v);
  EXPECT_EQ(dac_to_argb({63, 0, 42}), 0xFFFF00AAu);
}

Frame test_frame() {
  Frame f;
  for (size_t i = 0; i < f.text.size(); i += 2) {
    f.text[i] = 0x20;
    f.text[i + 1] = 0x07;
  }
  for (int i = 0; i < 64; ++i) f.dac[static_cast<size_t>(i)] = default_dac_entry(i);
  f.cursor.hidden = true;
  return f;
}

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

TEST(TerminalPainter, DrawsOnlyChangedCells) {
  TerminalPainter p(true);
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
  TerminalPainter truecolor(true), palette(false);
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

// What TERM allows: the picture needs cursor addressing and colours; the Linux console
// draws by number.
TEST(TerminalCapabilities, TermDecidesWhetherAndInWhichColours) {
  struct Case {
    const char* term;
    const char* colorterm;
    std::optional<TerminalColours> want;
    const char* why_not;
  };
  const Case cases[] = {
      {nullptr, nullptr, std::nullopt, "TERM is not set"},
      {"", "truecolor", std::nullopt, "TERM is not set"},
      {"dumb", nullptr, std::nullopt, "of type dumb cannot place text"},
      {"glasstty", nullptr, std::nullopt, "of type glasstty cannot place text"},  // no cursor addressing
      {"vt52", "truecolor", std::nullopt, "of type vt52 cannot show colours"},
      {"vt100", nullptr, std::nullopt, "of type vt100 cannot show colours"},
      {"xterm-mono", nullptr, std::nullopt, "of type xterm-mono cannot show colours"},
      {"screen", nullptr, TerminalColours::palette256, ""},  // 8 colours are enough
      {"linux", nullptr, TerminalColours::console16, ""},
      {"linux", "truecolor", TerminalColours::console16, ""},
      {"xterm-256color", nullptr, TerminalColours::palette256, ""},
      {"xterm-256color", "24bit", TerminalColours::truecolor, ""},
      {"kelp-unknown-to-terminfo", nullptr, TerminalColours::palette256, ""},  // taken for an ANSI terminal
  };
  for (const Case& c : cases) {
    std::string why_not;
    EXPECT_EQ(terminal_colours(c.term, c.colorterm, why_not), c.want) << (c.term ? c.term : "(unset)");
    EXPECT_NE(why_not.find(c.why_not), std::string::npos) << why_not;
    EXPECT_EQ(why_not.find('\n'), std::string::npos);
  }
}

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

TEST(SdlKeys, ScancodesModifiersAndTheKeysWithoutEntries) {
  auto press = [](SDL_Scancode code, uint16_t mod) {
    SDL_Keysym k{};
    k.scancode = code;
    k.mod = mod;
    return key_press_for(k);
  };
  EXPECT_EQ(*press(SDL_SCANCODE_K, KMOD_NONE).entry, (KeyEntry{'k', 0x25}));
  EXPECT_EQ(*press(SDL_SCANCODE_K, KMOD_CAPS).entry, (KeyEntry{'K', 0x25}));
  EXPECT_EQ(*press(SDL_SCANCODE_K, KMOD_CAPS | KMOD_LSHIFT).entry, (KeyEntry{'k', 0x25}));
  EXPECT_EQ(*press(SDL_SCANCODE_F5, KMOD_NONE).entry, (KeyEntry{0, 0x3F}));
  EXPECT_EQ(*press(SDL_SCANCODE_KP_7, KMOD_NUM).entry, (KeyEntry{'7', 0x47}));
  EXPECT_EQ(*press(SDL_SCANCODE_KP_7, KMOD_NONE).entry, (KeyEntry{0, 0x47}));
  for (SDL_Scancode alone :
       {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_LGUI}) {
    EXPECT_FALSE(press(alone, KMOD_NONE).entry.has_value()) << alone;
  }
}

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
