// SPDX-License-Identifier: MIT
#pragma once
// The credit lines and the end screen: UTF-8 in the group's files, code page 437 in the
// intro, each line within the text screen.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "show/show_state.h"

namespace kelp::loader {

// The show's own measures: its credit lines, and the text screen they and the end screen fill.
inline constexpr int text_columns = screen_columns, end_screen_rows = screen_rows;

// Each throws std::runtime_error with one line: "FILE:LINE:COLUMN: what".
std::array<std::string, credit_line_count> read_credits(const std::filesystem::path& file);
std::vector<std::string> read_end_screen(const std::filesystem::path& file);

// Lines as the intro carries them, and back.
std::string join_lines(const std::vector<std::string>& lines);
std::vector<std::string> split_lines(const std::string& text);

}  // namespace kelp::loader
