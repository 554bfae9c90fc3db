// SPDX-License-Identifier: MIT
// The tools' inputs read whole, with errors a user can act on, and text from them
// shown in messages without raw bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelp::tools {

// More than any source or module of ours comes near; /dev/zero must not fill memory.
inline constexpr size_t max_input_bytes = 64u << 20;

// The whole file; throws std::runtime_error naming `path` ("is a directory", too large,
// or why it cannot be read).
std::string read_input_file(const std::string& path);

// `text` for a message: valid printable UTF-8 as it is, every other byte as \xNN, cut
// after `limit` characters with "...".
std::string printable(std::string_view text, size_t limit = 60);

}  // namespace kelp::tools
