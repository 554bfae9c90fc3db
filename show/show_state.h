// SPDX-License-Identifier: MIT
#pragma once
// The show's module-level state, zero when the program starts.

#include <array>
#include <cstdint>
#include <string>

#include "music/module_header.h"

namespace kelp {

inline constexpr int credit_line_count = 15;
inline constexpr int16_t credit_row = 22;  // where each credit line is written

extern int16_t music_on;
extern std::array<std::string, credit_line_count + 1> credit_lines;  // 1..15; slot 0 unused
extern std::string own_path;
extern int16_t own_file_number;
extern int16_t own_file_handle;
extern int16_t module_status;
extern int16_t channel_count;
extern ModuleHeader module_header;
extern int16_t current_line;
extern int16_t credit_fade_level;

void reset_show_state();

}  // namespace kelp
