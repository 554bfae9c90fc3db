// SPDX-License-Identifier: MIT
// kelp-pack: makes the intro's own file from the linked program and the module.
//   kelp-pack PROGRAM MODULE.gdm MODULE-NAME-FILE OUTPUT

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/published_file.h"
#include "tools/input_file.h"
#include "tools/pack.h"

namespace {
std::vector<uint8_t> read_all(const char* path) {
  const std::string bytes = kelp::tools::read_input_file(path);
  return {bytes.begin(), bytes.end()};
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kelp-pack PROGRAM MODULE.gdm MODULE-NAME-FILE OUTPUT\n");
    return 2;
  }
  try {
    const auto module = read_all(argv[2]);
    try {
      kelp::pack::check_module(module);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string(argv[2]) + ": " + e.what());
    }
    const std::string name = kelp::tools::read_input_file(argv[3]);
    if (name.empty() || name.size() > 12 || name.find_first_of(std::string("\0/\\ \n", 5)) != std::string::npos)
      throw std::runtime_error(std::string(argv[3]) + ": not an 8.3 file name: " + kelp::tools::printable(name));
    const auto packed = kelp::pack::pack(read_all(argv[1]), module, name);
    kelp::files::write_file_whole(argv[4], std::string(packed.begin(), packed.end()), true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-pack: %s\n", e.what());
    return 1;
  }
  return 0;
}
