// SPDX-License-Identifier: MIT
#pragma once
// SDL key events to keyboard-BIOS entries.

#include <SDL.h>

#include <optional>

#include "console/keyboard.h"

namespace kelp {

// The key press an SDL key-down makes; Shift, Ctrl, Alt, the locks and unknown keys go
// down without an entry.
KeyPress key_press_for(const SDL_Keysym& key);

}  // namespace kelp
