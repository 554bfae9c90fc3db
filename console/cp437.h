// SPDX-License-Identifier: MIT
#pragma once
// Code page 437 to Unicode and back, for readable sources and terminal output.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelp::cp437 {

// The glyph each byte shows in the text mode, 0x00..0x1F and 0x7F included.
const std::array<char32_t, 256>& to_unicode();
std::optional<uint8_t> from_unicode(char32_t c);

void append_utf8(std::string& out, char32_t c);
// Decodes one UTF-8 sequence at `at` and advances it; nullopt on a malformed one.
std::optional<char32_t> next_utf8(const std::string& s, size_t& at);

// A text file's character that code page 437 cannot hold, by line and column (from 1,
// columns counted in characters).
struct TextError : std::runtime_error {
  TextError(int line_number, int column_number, const std::string& what)
      : std::runtime_error("line " + std::to_string(line_number) + ", column " + std::to_string(column_number) + ": " +
                           what),
        line(line_number),
        column(column_number) {}
  int line, column;
};

// UTF-8 text as code page 437 bytes, line ends unchanged; throws TextError, also for
// the two glyphs whose bytes are the line ends (U+25D9 and U+266A).
std::string from_utf8_text(const std::string& text);
// Code page 437 bytes as UTF-8, each byte as the glyph the text mode shows for it.
std::string to_utf8_text(std::string_view bytes);

}  // namespace kelp::cp437
