// SPDX-License-Identifier: MIT
#pragma once
// Code page 437 to Unicode and back, for readable sources and terminal output.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kelp::cp437 {

// The glyph each byte shows in the text mode, 0x00..0x1F and 0x7F included.
const std::array<char32_t, 256>& to_unicode();
std::optional<uint8_t> from_unicode(char32_t c);

void append_utf8(std::string& out, char32_t c);
// Decodes one UTF-8 sequence at `at` and advances it; nullopt on a malformed one.
std::optional<char32_t> next_utf8(const std::string& s, size_t& at);

}  // namespace kelp::cp437
