// SPDX-License-Identifier: MIT
#pragma once
// The module the build made, which the benchmarks play: read from KELP_MODULE_GDM, the path
// bench/CMakeLists.txt gives them.

#include <fstream>
#include <iterator>
#include <vector>

namespace kelp::bench {

inline std::vector<char> read_module(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace kelp::bench
