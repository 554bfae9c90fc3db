// SPDX-License-Identifier: MIT
// The program's own file, asked of the kernel: DOS named it in the environment block.

#include "app/own_executable.h"

#include <unistd.h>

#include <vector>

namespace kelp {

std::string own_executable_path() {
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace kelp
