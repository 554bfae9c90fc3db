#pragma once
// Whole-file writes that never leave a half-written file behind.

#include <string>

namespace kelp::tools {

// Writes to a temporary file beside `path`, then renames it over `path`. Throws on failure.
void write_file_atomically(const std::string& path, const std::string& bytes, bool executable = false);

}  // namespace kelp::tools
