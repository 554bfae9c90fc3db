// SPDX-License-Identifier: MIT
#pragma once
// Whole-file writes that never leave a half-written file behind, nor one output of
// several, and never replace what is not a regular file.

#include <string>
#include <vector>

namespace kelp::tools {

struct Output {
  std::string path;
  std::string bytes;
  bool executable = false;
};

// Writes each output to a fresh temporary file beside it and, once all are written,
// renames them over their paths. An output path that exists and is not a regular
// file (a symlink, a FIFO, a device, a directory) is refused, not replaced. Throws
// std::runtime_error naming the path as given; nothing is published on failure.
void write_files_atomically(const std::vector<Output>& outputs);

inline void write_file_atomically(const std::string& path, const std::string& bytes, bool executable = false) {
  write_files_atomically({{path, bytes, executable}});
}

}  // namespace kelp::tools
