// SPDX-License-Identifier: MIT
#pragma once
// State of the runtime's console services: cursor, text view, colour, start-up mode.

#include <cstdint>

#include "console/text_screen.h"

namespace kelp {

struct StartupMode {
  uint8_t mode = 3;
  bool colour_burst = true;
  uint8_t columns = 80;
  uint8_t rows = 25;
  uint8_t page = 0;
  HardwareCursor cursor;
};

struct ConsoleState {
  uint8_t row = 1;     // 1..25
  uint8_t column = 1;  // 1..81; 81 is a pending wrap
  uint8_t view_top = 1;
  uint8_t view_bottom = 24;
  uint8_t screen_rows = 25;
  uint8_t width = 80;
  uint8_t foreground = 7;
  uint8_t background = 0;
  uint8_t attribute = 0x07;
  bool touched = false;  // a console operation has been made
  StartupMode startup;
};

}  // namespace kelp
