// SPDX-License-Identifier: MIT
// What the BIOS puts in its buffer for a key: character code and scan code.

#include "console/bios_keys.h"

namespace kelp::bios {

namespace {

using pc_keys::PcKey;

// A key of the main block: one whose cap shows characters.
const PcKey* find_scan(uint8_t scan_code) {
  const PcKey* k = pc_keys::by_scan(scan_code);
  return k != nullptr && k->normal != 0 ? k : nullptr;
}

bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::optional<KeyEntry> entry_for_key(uint8_t s, int mods) {
  const bool shifted = (mods & shift) != 0, control = (mods & ctrl) != 0, alternate = (mods & alt) != 0;
  if (const PcKey* k = find_scan(s)) {
    if (alternate) return KeyEntry{0, s};
    if (control) {
      if (is_letter(k->normal)) return KeyEntry{static_cast<uint8_t>(k->normal - 'a' + 1), s};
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

std::optional<KeyEntry> entry_for_key(const PcKey& key, int mods) {
  // The keypad's signs type theirs whatever the lock; its digits and point only with Num Lock.
  const bool sign = key.keypad == '*' || key.keypad == '-' || key.keypad == '+';
  if (key.keypad != 0 && (sign || (mods & num_lock) != 0)) return KeyEntry{static_cast<uint8_t>(key.keypad), key.scan};
  if ((mods & caps_lock) != 0 && is_letter(key.normal)) mods ^= shift;
  return entry_for_key(key.scan, mods);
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
    for (const PcKey& k : pc_keys::keys)
      if (k.normal == 'a' + c - 1) return KeyEntry{c, k.scan};
  }
  for (const PcKey& k : pc_keys::keys)
    if (k.normal != 0 && (static_cast<uint8_t>(k.normal) == c || static_cast<uint8_t>(k.shifted) == c))
      return KeyEntry{c, k.scan};
  if (c == 0) return std::nullopt;
  return KeyEntry{c, 0};  // Alt+keypad characters have no scan code
}

}  // namespace kelp::bios
