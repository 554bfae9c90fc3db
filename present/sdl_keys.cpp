// SPDX-License-Identifier: MIT
// SDL's key events as the PC keyboard's scan codes and BIOS entries.

#include "present/sdl_keys.h"

#include "console/bios_keys.h"
#include "console/pc_keys.h"

namespace kelp {

namespace {

// SDL numbers its scancodes by the USB usages, which the key table carries.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_RETURN == 0x28 && SDL_SCANCODE_F12 == 0x45 &&
              SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_PERIOD == 0x63);

const pc_keys::PcKey* pc_key(SDL_Scancode code) {
  if (code <= SDL_SCANCODE_UNKNOWN || code > 0xFF) return nullptr;
  return pc_keys::by_usb_usage(static_cast<uint8_t>(code));
}

}  // namespace

KeyPress key_press_for(const SDL_Keysym& key) {
  const uint16_t m = key.mod;
  const pc_keys::PcKey* pc = pc_key(key.scancode);
  if (pc == nullptr) return KeyPress::modifier_only();
  int mods = bios::none;
  if (m & KMOD_SHIFT) mods |= bios::shift;
  if (m & KMOD_CTRL) mods |= bios::ctrl;
  if (m & KMOD_ALT) mods |= bios::alt;
  if (m & KMOD_CAPS) mods |= bios::caps_lock;
  if (m & KMOD_NUM) mods |= bios::num_lock;
  const auto entry = bios::entry_for_key(*pc, mods);
  if (!entry) return KeyPress::modifier_only();
  return KeyPress{entry};
}

}  // namespace kelp
