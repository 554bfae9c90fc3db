// SPDX-License-Identifier: MIT
#pragma once
// What the keyboard BIOS puts in its buffer for a key going down: the character code
// and the scan code of the PC keyboard (set 1), US layout.

#include <cstdint>
#include <optional>

#include "console/keyboard.h"
#include "console/pc_keys.h"

namespace kelp::bios {

// The shift states the BIOS keeps; the locks count only where a key's table says so.
enum Modifier : int { none = 0, shift = 1, ctrl = 2, alt = 4, caps_lock = 8, num_lock = 16 };

namespace scan {
using pc_keys::scan_of;
inline constexpr uint8_t esc = scan_of("Escape"), backspace = scan_of("Backspace"), tab = scan_of("Tab"),
                         enter = scan_of("Enter"), space = scan_of("Space");
inline constexpr uint8_t f1 = scan_of("F1"), f10 = scan_of("F10"), f11 = scan_of("F11"), f12 = scan_of("F12");
inline constexpr uint8_t home = scan_of("Home"), up = scan_of("ArrowUp"), page_up = scan_of("PageUp"),
                         left = scan_of("ArrowLeft"), right = scan_of("ArrowRight"), end = scan_of("End"),
                         down = scan_of("ArrowDown"), page_down = scan_of("PageDown"), insert = scan_of("Insert"),
                         del = scan_of("Delete");
}  // namespace scan

// The entry for a key of the main block or an extended key; nullopt for a scan code
// the BIOS does not know. The locks are not applied: a scan code alone does not tell a
// keypad key from the cursor key that shares it.
std::optional<KeyEntry> entry_for_key(uint8_t scan_code, int modifiers);

// The entry for a key of the table, with Caps Lock on the letters and Num Lock on the keypad.
std::optional<KeyEntry> entry_for_key(const pc_keys::PcKey& key, int modifiers);

// A typed character (ASCII or code page 437) as the key that makes it; its scan code
// is that of the US key when there is one, else 0.
std::optional<KeyEntry> entry_for_char(uint8_t character);

}  // namespace kelp::bios
