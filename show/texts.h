// SPDX-License-Identifier: MIT
#pragma once
// The show's string tables, code page 437 bytes.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kelp::texts {

extern const std::array<std::string_view, 15> credit_lines;  // index 0 is line 1
extern const std::array<std::string_view, 3> file_list;      // rows 2 to 4
extern const std::array<std::string_view, 15> logo;          // rows 7 to 21
extern const std::string_view sign_off;                      // row 23

// The end screen those make, row by row from the top: the form a loader carries.
std::vector<std::string> end_screen_rows();

}  // namespace kelp::texts
