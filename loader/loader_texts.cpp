// SPDX-License-Identifier: MIT
// Reading the credit lines and the end screen.

#include "loader/loader_texts.h"

#include <stdexcept>

#include "console/cp437.h"
#include "tools/input_file.h"

namespace kelp::loader {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, int line, int column, const std::string& what) {
  throw std::runtime_error(file.string() + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

// The file's lines in code page 437, each at most 80 columns; a last line end is not a line.
std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::string bytes;
  try {
    bytes = cp437::from_utf8_text(tools::read_input_file(file.string()));
  } catch (const cp437::TextError& e) {
    fail(file, e.line, e.column, std::string(e.what()).substr(std::string(e.what()).find(": ") + 2));
  }
  std::vector<std::string> lines = split_lines(bytes);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() > static_cast<size_t>(text_columns))
      fail(file, static_cast<int>(i + 1), text_columns + 1,
           "the line is " + std::to_string(lines[i].size()) + " columns wide, at most " + std::to_string(text_columns));
  return lines;
}

}  // namespace

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::array<std::string, credit_line_count> read_credits(const std::filesystem::path& file) {
  const auto lines = read_lines(file);
  if (lines.size() != static_cast<size_t>(credit_line_count))
    fail(file, static_cast<int>(std::min(lines.size(), size_t{credit_line_count}) + 1), 1,
         "the credits need exactly " + std::to_string(credit_line_count) + " lines, the file has " +
             std::to_string(lines.size()));
  std::array<std::string, credit_line_count> out;
  std::copy(lines.begin(), lines.end(), out.begin());
  return out;
}

std::vector<std::string> read_end_screen(const std::filesystem::path& file) {
  auto lines = read_lines(file);
  if (lines.size() > static_cast<size_t>(end_screen_rows))
    fail(file, end_screen_rows + 1, 1,
         "the end screen has " + std::to_string(lines.size()) + " rows, at most " + std::to_string(end_screen_rows));
  return lines;
}

}  // namespace kelp::loader
