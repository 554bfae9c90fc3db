// SPDX-License-Identifier: MIT
#pragma once
// The credit lines and the end screen: UTF-8 in the group's files, code page 437 in the
// intro, each line within the text screen.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kelp::loader {

inline constexpr int credit_line_count = 15;
inline constexpr int text_columns = 80, end_screen_rows = 25;

// Each throws std::runtime_error with one line: "FILE:LINE:COLUMN: what".
std::array<std::string, credit_line_count> read_credits(const std::filesystem::path& file);
std::vector<std::string> read_end_screen(const std::filesystem::path& file);

// Lines as the intro carries them, and back.
std::string join_lines(const std::vector<std::string>& lines);
std::vector<std::string> split_lines(const std::string& text);

}  // namespace kelp::loader
