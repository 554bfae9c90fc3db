// SPDX-License-Identifier: MIT
#pragma once
// What the keyboard BIOS puts in its buffer for a key going down: the character code
// and the scan code of the PC keyboard (set 1), US layout.

#include <cstdint>
#include <optional>

#include "console/keyboard.h"

namespace kelp::bios {

enum Modifier : int { none = 0, shift = 1, ctrl = 2, alt = 4 };

namespace scan {
inline constexpr uint8_t esc = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C, space = 0x39;
inline constexpr uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
inline constexpr uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B, right = 0x4D, end = 0x4F, down = 0x50,
                         page_down = 0x51, insert = 0x52, del = 0x53;
}  // namespace scan

// The entry for a key of the main block or an extended key; nullopt for a scan code
// the BIOS does not know.
std::optional<KeyEntry> entry_for_key(uint8_t scan_code, int modifiers);

// A typed character (ASCII or code page 437) as the key that makes it; its scan code
// is that of the US key when there is one, else 0.
std::optional<KeyEntry> entry_for_char(uint8_t character);

}  // namespace kelp::bios
