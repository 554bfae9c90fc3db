// SPDX-License-Identifier: MIT
#pragma once
// The PC keyboard's keys (US layout) in one table: each key's scan code (set 1), the
// characters its cap shows, and the names hosts give the same key, so every presenter turns
// its own key codes into the machine's from here and none keeps a table of its own.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace kelp::pc_keys {

struct PcKey {
  std::string_view name;         // the key's KeyboardEvent.code (W3C UI Events), as browsers report it
  uint8_t usb_usage;             // the USB HID keyboard usage, which SDL's scancodes are
  uint8_t scan;                  // what the keyboard sends; keypad keys share theirs with the cursor keys
  char normal = 0, shifted = 0;  // the main block's characters; 0 where the BIOS decides (Enter, Esc, ...)
  char keypad = 0;               // a keypad key's character: digits and '.' only while Num Lock is on
};

// Main block first: a scan code's characters are those of its first row.
inline constexpr PcKey keys[] = {
    {"Digit1", 0x1E, 0x02, '1', '!'},
    {"Digit2", 0x1F, 0x03, '2', '@'},
    {"Digit3", 0x20, 0x04, '3', '#'},
    {"Digit4", 0x21, 0x05, '4', '$'},
    {"Digit5", 0x22, 0x06, '5', '%'},
    {"Digit6", 0x23, 0x07, '6', '^'},
    {"Digit7", 0x24, 0x08, '7', '&'},
    {"Digit8", 0x25, 0x09, '8', '*'},
    {"Digit9", 0x26, 0x0A, '9', '('},
    {"Digit0", 0x27, 0x0B, '0', ')'},
    {"Minus", 0x2D, 0x0C, '-', '_'},
    {"Equal", 0x2E, 0x0D, '=', '+'},
    {"KeyQ", 0x14, 0x10, 'q', 'Q'},
    {"KeyW", 0x1A, 0x11, 'w', 'W'},
    {"KeyE", 0x08, 0x12, 'e', 'E'},
    {"KeyR", 0x15, 0x13, 'r', 'R'},
    {"KeyT", 0x17, 0x14, 't', 'T'},
    {"KeyY", 0x1C, 0x15, 'y', 'Y'},
    {"KeyU", 0x18, 0x16, 'u', 'U'},
    {"KeyI", 0x0C, 0x17, 'i', 'I'},
    {"KeyO", 0x12, 0x18, 'o', 'O'},
    {"KeyP", 0x13, 0x19, 'p', 'P'},
    {"BracketLeft", 0x2F, 0x1A, '[', '{'},
    {"BracketRight", 0x30, 0x1B, ']', '}'},
    {"KeyA", 0x04, 0x1E, 'a', 'A'},
    {"KeyS", 0x16, 0x1F, 's', 'S'},
    {"KeyD", 0x07, 0x20, 'd', 'D'},
    {"KeyF", 0x09, 0x21, 'f', 'F'},
    {"KeyG", 0x0A, 0x22, 'g', 'G'},
    {"KeyH", 0x0B, 0x23, 'h', 'H'},
    {"KeyJ", 0x0D, 0x24, 'j', 'J'},
    {"KeyK", 0x0E, 0x25, 'k', 'K'},
    {"KeyL", 0x0F, 0x26, 'l', 'L'},
    {"Semicolon", 0x33, 0x27, ';', ':'},
    {"Quote", 0x34, 0x28, '\'', '"'},
    {"Backquote", 0x35, 0x29, '`', '~'},
    {"Backslash", 0x31, 0x2B, '\\', '|'},
    {"KeyZ", 0x1D, 0x2C, 'z', 'Z'},
    {"KeyX", 0x1B, 0x2D, 'x', 'X'},
    {"KeyC", 0x06, 0x2E, 'c', 'C'},
    {"KeyV", 0x19, 0x2F, 'v', 'V'},
    {"KeyB", 0x05, 0x30, 'b', 'B'},
    {"KeyN", 0x11, 0x31, 'n', 'N'},
    {"KeyM", 0x10, 0x32, 'm', 'M'},
    {"Comma", 0x36, 0x33, ',', '<'},
    {"Period", 0x37, 0x34, '.', '>'},
    {"Slash", 0x38, 0x35, '/', '?'},
    {"Escape", 0x29, 0x01},
    {"Backspace", 0x2A, 0x0E},
    {"Tab", 0x2B, 0x0F},
    {"Enter", 0x28, 0x1C},
    {"Space", 0x2C, 0x39},
    {"F1", 0x3A, 0x3B},
    {"F2", 0x3B, 0x3C},
    {"F3", 0x3C, 0x3D},
    {"F4", 0x3D, 0x3E},
    {"F5", 0x3E, 0x3F},
    {"F6", 0x3F, 0x40},
    {"F7", 0x40, 0x41},
    {"F8", 0x41, 0x42},
    {"F9", 0x42, 0x43},
    {"F10", 0x43, 0x44},
    {"F11", 0x44, 0x85},
    {"F12", 0x45, 0x86},
    {"Home", 0x4A, 0x47},
    {"ArrowUp", 0x52, 0x48},
    {"PageUp", 0x4B, 0x49},
    {"ArrowLeft", 0x50, 0x4B},
    {"ArrowRight", 0x4F, 0x4D},
    {"End", 0x4D, 0x4F},
    {"ArrowDown", 0x51, 0x50},
    {"PageDown", 0x4E, 0x51},
    {"Insert", 0x49, 0x52},
    {"Delete", 0x4C, 0x53},
    {"NumpadEnter", 0x58, 0x1C},
    {"NumpadDivide", 0x54, 0x35},
    {"NumpadMultiply", 0x55, 0x37, 0, 0, '*'},
    {"NumpadSubtract", 0x56, 0x4A, 0, 0, '-'},
    {"NumpadAdd", 0x57, 0x4E, 0, 0, '+'},
    {"Numpad7", 0x5F, 0x47, 0, 0, '7'},
    {"Numpad8", 0x60, 0x48, 0, 0, '8'},
    {"Numpad9", 0x61, 0x49, 0, 0, '9'},
    {"Numpad4", 0x5C, 0x4B, 0, 0, '4'},
    {"Numpad5", 0x5D, 0x4C, 0, 0, '5'},
    {"Numpad6", 0x5E, 0x4D, 0, 0, '6'},
    {"Numpad1", 0x59, 0x4F, 0, 0, '1'},
    {"Numpad2", 0x5A, 0x50, 0, 0, '2'},
    {"Numpad3", 0x5B, 0x51, 0, 0, '3'},
    {"Numpad0", 0x62, 0x52, 0, 0, '0'},
    {"NumpadDecimal", 0x63, 0x53, 0, 0, '.'},
};

constexpr const PcKey* by_name(std::string_view name) {
  for (const PcKey& k : keys)
    if (k.name == name) return &k;
  return nullptr;
}

constexpr const PcKey* by_usb_usage(uint8_t usage) {
  for (const PcKey& k : keys)
    if (k.usb_usage == usage) return &k;
  return nullptr;
}

// The row that gives a scan code its characters: the main block's key, where one has it.
constexpr const PcKey* by_scan(uint8_t scan) {
  for (const PcKey& k : keys)
    if (k.scan == scan) return &k;
  return nullptr;
}

// A key's scan code by its name, resolved while compiling: a name not in the table does not build.
// By index, not through a pointer: GCC's undefined-behaviour checks make a pointer's test
// against null no constant expression.
consteval uint8_t scan_of(std::string_view name) {
  for (size_t i = 0; i < std::size(keys); ++i)
    if (keys[i].name == name) return keys[i].scan;
  throw "no such key";
}

}  // namespace kelp::pc_keys
