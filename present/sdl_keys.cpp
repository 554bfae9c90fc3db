// SPDX-License-Identifier: MIT
// SDL's key events as the PC keyboard's scan codes and BIOS entries.

#include "present/sdl_keys.h"

#include "present/bios_keys.h"

namespace kelp {

uint8_t pc_scan_code(SDL_Scancode code) {
  static constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                          0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return letters[code - SDL_SCANCODE_A];
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) return static_cast<uint8_t>(0x02 + (code - SDL_SCANCODE_1));
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return static_cast<uint8_t>(0x3B + (code - SDL_SCANCODE_F1));
  switch (code) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return 0x1C;
    case SDL_SCANCODE_ESCAPE:
      return 0x01;
    case SDL_SCANCODE_BACKSPACE:
      return 0x0E;
    case SDL_SCANCODE_TAB:
      return 0x0F;
    case SDL_SCANCODE_SPACE:
      return 0x39;
    case SDL_SCANCODE_MINUS:
      return 0x0C;
    case SDL_SCANCODE_EQUALS:
      return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_BACKSLASH:
      return 0x2B;
    case SDL_SCANCODE_SEMICOLON:
      return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
      return 0x28;
    case SDL_SCANCODE_GRAVE:
      return 0x29;
    case SDL_SCANCODE_COMMA:
      return 0x33;
    case SDL_SCANCODE_PERIOD:
      return 0x34;
    case SDL_SCANCODE_SLASH:
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x35;
    case SDL_SCANCODE_F11:
      return 0x85;
    case SDL_SCANCODE_F12:
      return 0x86;
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_KP_7:
      return 0x47;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_KP_8:
      return 0x48;
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_KP_9:
      return 0x49;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_KP_4:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_KP_6:
      return 0x4D;
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_KP_1:
      return 0x4F;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_2:
      return 0x50;
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_KP_3:
      return 0x51;
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_KP_0:
      return 0x52;
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_KP_PERIOD:
      return 0x53;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    default:
      return 0;
  }
}

KeyPress key_press_for(const SDL_Keysym& key) {
  const uint16_t m = key.mod;
  const SDL_Scancode code = key.scancode;
  const uint8_t scan = pc_scan_code(code);
  if (scan == 0) return KeyPress::modifier_only();
  // The keypad gives digits and signs while Num Lock is on.
  if ((m & KMOD_NUM) != 0 && code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD) {
    static constexpr char keypad[] = "1234567890.";
    return KeyPress::with_entry(static_cast<uint8_t>(keypad[code - SDL_SCANCODE_KP_1]), scan);
  }
  if (code == SDL_SCANCODE_KP_MINUS) return KeyPress::with_entry('-', scan);
  if (code == SDL_SCANCODE_KP_PLUS) return KeyPress::with_entry('+', scan);
  if (code == SDL_SCANCODE_KP_MULTIPLY) return KeyPress::with_entry('*', scan);
  int mods = bios::none;
  const bool letter = code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z;
  if (((m & KMOD_SHIFT) != 0) != (letter && (m & KMOD_CAPS) != 0)) mods |= bios::shift;
  if (m & KMOD_CTRL) mods |= bios::ctrl;
  if (m & KMOD_ALT) mods |= bios::alt;
  const auto entry = bios::entry_for_key(scan, mods);
  if (!entry) return KeyPress::modifier_only();
  return KeyPress{entry};
}

}  // namespace kelp
