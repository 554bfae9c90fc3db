// SPDX-License-Identifier: MIT
// The show's module-level state, as the original kept it.

#include "show/show_state.h"

namespace kelp {

int16_t music_on = 0;
std::array<std::string, credit_line_count + 1> credit_lines;
std::string own_path;
int16_t own_file_number = 0;
int16_t own_file_handle = 0;
int16_t module_status = 0;
int16_t channel_count = 0;
ModuleHeader module_header;
int16_t current_line = 0;
int16_t credit_fade_level = 0;

void reset_show_state() {
  music_on = 0;
  credit_lines = {};
  own_path.clear();
  own_file_number = 0;
  own_file_handle = 0;
  module_status = 0;
  channel_count = 0;
  module_header = {};
  current_line = 0;
  credit_fade_level = 0;
}

}  // namespace kelp
