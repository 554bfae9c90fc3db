// SPDX-License-Identifier: MIT
// What the BIOS puts in its buffer for a key: character code and scan code.

#include "present/bios_keys.h"

#include <array>

namespace kelp::bios {

namespace {

struct MainKey {
  uint8_t scan;
  char normal, shifted;
};

constexpr std::array<MainKey, 47> main_keys = {{
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},  {0x07, '6', '^'},
    {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'},  {0x0D, '=', '+'},
    {0x10, 'q', 'Q'},  {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'},
    {0x16, 'u', 'U'},  {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x1E, 'a', 'A'},  {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},
    {0x31, 'n', 'N'},  {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},
}};

const MainKey* find_scan(uint8_t scan_code) {
  for (const MainKey& k : main_keys)
    if (k.scan == scan_code) return &k;
  return nullptr;
}

}  // namespace

std::optional<KeyEntry> entry_for_key(uint8_t s, int mods) {
  const bool shifted = (mods & shift) != 0, control = (mods & ctrl) != 0, alternate = (mods & alt) != 0;
  if (const MainKey* k = find_scan(s)) {
    if (alternate) return KeyEntry{0, s};
    if (control) {
      if (k->normal >= 'a' && k->normal <= 'z') return KeyEntry{static_cast<uint8_t>(k->normal - 'a' + 1), s};
      return KeyEntry{0, s};
    }
    return KeyEntry{static_cast<uint8_t>(shifted ? k->shifted : k->normal), s};
  }
  switch (s) {
    case scan::esc:
      return KeyEntry{0x1B, s};
    case scan::backspace:
      return KeyEntry{static_cast<uint8_t>(control ? 0x7F : 0x08), s};
    case scan::tab:
      return KeyEntry{static_cast<uint8_t>(shifted ? 0 : 0x09), s};
    case scan::enter:
      return KeyEntry{static_cast<uint8_t>(control ? 0x0A : 0x0D), s};
    case scan::space:
      return KeyEntry{0x20, s};
    default:
      break;
  }
  if (s >= scan::f1 && s <= scan::f10) {
    const uint8_t offset = alternate ? 0x2D : control ? 0x23 : shifted ? 0x19 : 0;
    return KeyEntry{0, static_cast<uint8_t>(s + offset)};
  }
  if (s == scan::f11 || s == scan::f12) return KeyEntry{0, s};
  if (s >= scan::home && s <= scan::del) return KeyEntry{0, s};
  return std::nullopt;
}

std::optional<KeyEntry> entry_for_char(uint8_t c) {
  switch (c) {
    case 0x08:
    case 0x7F:
      return KeyEntry{0x08, scan::backspace};
    case 0x09:
      return KeyEntry{0x09, scan::tab};
    case 0x0D:
    case 0x0A:
      return KeyEntry{0x0D, scan::enter};
    case 0x1B:
      return KeyEntry{0x1B, scan::esc};
    case 0x20:
      return KeyEntry{0x20, scan::space};
    default:
      break;
  }
  if (c >= 1 && c <= 26) {  // Ctrl and a letter
    for (const MainKey& k : main_keys)
      if (k.normal == 'a' + c - 1) return KeyEntry{c, k.scan};
  }
  for (const MainKey& k : main_keys)
    if (static_cast<uint8_t>(k.normal) == c || static_cast<uint8_t>(k.shifted) == c) return KeyEntry{c, k.scan};
  if (c == 0) return std::nullopt;
  return KeyEntry{c, 0};  // Alt+keypad characters have no scan code
}

}  // namespace kelp::bios
