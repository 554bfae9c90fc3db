// SPDX-License-Identifier: MIT
// Terminal input (bytes, escape sequences, kitty key reports) as BIOS keys.

#include "present/terminal_keys.h"

#include <optional>

#include "console/bios_keys.h"
#include "console/cp437.h"
#include "console/pc_keys.h"

namespace kelp {

namespace {

using pc_keys::scan_of;

// xterm's modifier parameter: 1 + shift 1, alt 2, ctrl 4.
int bios_modifiers(int param) {
  const int bits = param > 0 ? param - 1 : 0;
  return ((bits & 1) ? bios::shift : 0) | ((bits & 2) ? bios::alt : 0) | ((bits & 4) ? bios::ctrl : 0);
}

TerminalKey key_for_scan(uint8_t scan, int mods) {
  const auto e = bios::entry_for_key(scan, mods);
  return {false, false, e ? KeyPress{e} : KeyPress::modifier_only()};
}

TerminalKey key_for_char(uint8_t c, int mods) {
  if (c == 0x03 || ((mods & bios::ctrl) && (c == 'c' || c == 'C'))) return {true, false, KeyPress::modifier_only()};
  if (c == 0x1A || ((mods & bios::ctrl) && (c == 'z' || c == 'Z'))) return {false, true, KeyPress::modifier_only()};
  if (mods & (bios::ctrl | bios::alt)) {
    // Find the key by its character, then let the BIOS apply Ctrl or Alt to it.
    const auto plain = bios::entry_for_char(c);
    if (plain && plain->scan != 0) {
      const bool shifted = c >= 'A' && c <= 'Z';
      return key_for_scan(plain->scan, mods | (shifted ? bios::shift : 0));
    }
  }
  const auto e = bios::entry_for_char(c);
  return {false, false, e ? KeyPress{e} : KeyPress::modifier_only()};
}

// A character that arrived as text (UTF-8 or a kitty key code) and became a code page 437
// byte: it is a glyph, never a control, even where its byte is below 0x20 (U+2665 is 0x03).
// DOS types such glyphs by Alt and the keypad: the character with scan code 0.
TerminalKey key_for_glyph(uint8_t c, int mods) {
  if (c < 0x20 || c == 0x7F) return {false, false, KeyPress::with_entry(c, 0)};
  return key_for_char(c, mods);
}

// The keys xterm and its kin report as CSI number ~, and as CSI or SS3 and a final letter.
struct TildeKey {
  int number;
  uint8_t scan;
};
constexpr TildeKey tilde_keys[] = {
    {1, scan_of("Home")},   {2, scan_of("Insert")},   {3, scan_of("Delete")}, {4, scan_of("End")},
    {5, scan_of("PageUp")}, {6, scan_of("PageDown")}, {7, scan_of("Home")},   {8, scan_of("End")},
    {11, scan_of("F1")},    {12, scan_of("F2")},      {13, scan_of("F3")},    {14, scan_of("F4")},
    {15, scan_of("F5")},    {17, scan_of("F6")},      {18, scan_of("F7")},    {19, scan_of("F8")},
    {20, scan_of("F9")},    {21, scan_of("F10")},     {23, scan_of("F11")},   {24, scan_of("F12")},
};

struct LetterKey {
  char final;
  uint8_t scan;
};
constexpr LetterKey letter_keys[] = {
    {'A', scan_of("ArrowUp")}, {'B', scan_of("ArrowDown")}, {'C', scan_of("ArrowRight")}, {'D', scan_of("ArrowLeft")},
    {'H', scan_of("Home")},    {'F', scan_of("End")},       {'P', scan_of("F1")},         {'Q', scan_of("F2")},
    {'R', scan_of("F3")},      {'S', scan_of("F4")},
};

std::optional<uint8_t> scan_for_tilde(int n) {
  for (const TildeKey& k : tilde_keys)
    if (k.number == n) return k.scan;
  return std::nullopt;
}

std::optional<uint8_t> scan_for_letter(char final) {
  for (const LetterKey& k : letter_keys)
    if (k.final == final) return k.scan;
  return std::nullopt;
}

// A kitty-protocol key code (CSI code ; modifiers : event u).
std::optional<TerminalKey> kitty_key(int code, int mods) {
  if (code >= 57358 && code <= 57360) return TerminalKey{false, false, KeyPress::modifier_only()};  // locks
  if (code >= 57441 && code <= 57452)
    return TerminalKey{false, false, KeyPress::modifier_only()};  // Shift, Ctrl, Alt ...
  if (code >= 57399 && code <= 57408) return key_for_char(static_cast<uint8_t>('0' + code - 57399), mods);  // keypad
  switch (code) {
    case 13:
    case 57414:
      return key_for_scan(bios::scan::enter, mods);
    case 27:
      return key_for_scan(bios::scan::esc, mods);
    case 9:
      return key_for_scan(bios::scan::tab, mods);
    case 127:
    case 8:
      return key_for_scan(bios::scan::backspace, mods);
    case 57409:
      return key_for_char('.', mods);
    case 57410:
      return key_for_char('/', mods);
    case 57411:
      return key_for_char('*', mods);
    case 57412:
      return key_for_char('-', mods);
    case 57413:
      return key_for_char('+', mods);
    default:
      break;
  }
  if (code >= 32 && code < 127) {
    auto c = static_cast<uint8_t>(code);
    if ((mods & bios::shift) && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if ((mods & bios::shift) && !(c >= 'A' && c <= 'Z')) {
      if (const auto e = bios::entry_for_char(c); e && e->scan) return key_for_scan(e->scan, mods);
    }
    return key_for_char(c, mods & ~bios::shift);
  }
  if (code >= 128) {
    if (const auto b = cp437::from_unicode(static_cast<char32_t>(code))) return key_for_glyph(*b, mods);
  }
  return TerminalKey{false, false, KeyPress::modifier_only()};  // a key we cannot name still went down
}

struct Csi {
  std::vector<std::vector<int>> params;  // each parameter with its ':' sub-parameters
  char prefix = 0;                       // '?', '>', '<', '=' or 0
  char final = 0;
  size_t length = 0;  // bytes from the ESC on
};

// Parses a CSI sequence at s[at] (which is ESC '['); nullopt while incomplete.
std::optional<Csi> parse_csi(const std::string& s, size_t at) {
  Csi csi;
  size_t i = at + 2;
  if (i < s.size() && (s[i] == '?' || s[i] == '>' || s[i] == '<' || s[i] == '=')) csi.prefix = s[i++];
  csi.params.emplace_back();
  int value = -1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 10'000'000) value = 10'000'000;
    } else if (c == ';' || c == ':') {
      csi.params.back().push_back(value);
      value = -1;
      if (c == ';') csi.params.emplace_back();
    } else if (c >= 0x40 && c <= 0x7E) {
      csi.params.back().push_back(value);
      csi.final = c;
      csi.length = i + 1 - at;
      return csi;
    } else if (c < 0x20 || c > 0x7E) {
      csi.final = '\0';  // broken sequence: drop what came so far
      csi.length = i - at;
      return csi;
    }
  }
  return std::nullopt;
}

int param(const Csi& c, size_t index, size_t sub, int fallback) {
  if (index >= c.params.size() || sub >= c.params[index].size() || c.params[index][sub] < 0) return fallback;
  return c.params[index][sub];
}

std::optional<TerminalKey> key_for_csi(const Csi& c) {
  if (c.prefix != 0 || c.final == '\0') return std::nullopt;  // replies to queries
  const int mods = bios_modifiers(param(c, 1, 0, 1));
  const int event = param(c, 1, 1, 1);
  if (event == 3) return std::nullopt;  // a key coming up
  if (c.final == 'u') return kitty_key(param(c, 0, 0, 0), mods);
  if (c.final == '~') {
    if (const auto s = scan_for_tilde(param(c, 0, 0, 0))) return key_for_scan(*s, mods);
    return TerminalKey{false, false, KeyPress::modifier_only()};
  }
  if (const auto s = scan_for_letter(c.final)) return key_for_scan(*s, mods);
  return std::nullopt;
}

}  // namespace

std::vector<TerminalKey> TerminalKeyParser::feed(const std::string& bytes) {
  pending_ += bytes;
  std::vector<TerminalKey> keys;
  size_t at = 0;
  while (at < pending_.size()) {
    if (dropping_) {  // the rest of an overlong sequence: parameters, then the final byte
      const auto b = static_cast<uint8_t>(pending_[at]);
      if (b >= 0x30 && b <= 0x3F) {
        ++at;
        continue;
      }
      dropping_ = false;  // anything else but a final byte is a key again: a space typed after it counts
      if (b >= 0x40 && b <= 0x7E) ++at;
      continue;
    }
    const auto b = static_cast<uint8_t>(pending_[at]);
    if (b == 0x1B) {
      if (at + 1 >= pending_.size()) {  // nothing follows: the Esc key itself
        keys.push_back(key_for_scan(bios::scan::esc, 0));
        ++at;
        continue;
      }
      const char next = pending_[at + 1];
      if (next == '[') {
        const auto csi = parse_csi(pending_, at);
        if (!csi && pending_.size() - at > max_sequence) {
          dropping_ = true;  // no key's report is this long: so what waits is never re-read at length
          at = pending_.size();
          continue;
        }
        if (!csi) break;  // wait for the rest
        if (const auto k = key_for_csi(*csi)) keys.push_back(*k);
        at += csi->length;
      } else if (next == 'O') {
        if (at + 2 >= pending_.size()) break;
        if (const auto s = scan_for_letter(pending_[at + 2])) keys.push_back(key_for_scan(*s, 0));
        at += 3;
      } else if (next == 0x1B) {
        keys.push_back(key_for_scan(bios::scan::esc, 0));
        ++at;
      } else {  // Alt and a key
        keys.push_back(key_for_char(static_cast<uint8_t>(next), bios::alt));
        at += 2;
      }
      continue;
    }
    if (b < 0x80) {
      keys.push_back(key_for_char(b, 0));
      ++at;
      continue;
    }
    size_t after = at;
    const auto c = cp437::next_utf8(pending_, after);
    if (!c) {
      // An incomplete sequence at the end waits; a malformed byte is dropped.
      if (pending_.size() - at < 4 && (b & 0xC0) == 0xC0) break;
      ++at;
      continue;
    }
    if (const auto cp = cp437::from_unicode(*c)) keys.push_back(key_for_glyph(*cp, 0));
    at = after;
  }
  pending_.erase(0, at);
  return keys;
}

}  // namespace kelp
