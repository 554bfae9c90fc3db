// SPDX-License-Identifier: MIT
// The window's keys: SDL's scancodes and modifiers as BIOS keys.

#include "present/sdl_keys.h"

#include <gtest/gtest.h>

#include "console/bios_keys.h"

namespace kelp {
namespace {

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

}  // namespace
}  // namespace kelp
