// SPDX-License-Identifier: MIT
// kelp-pack: makes the intro's own file from the linked program and the module.
//   kelp-pack PROGRAM MODULE.gdm MODULE-NAME-FILE OUTPUT
//   kelp-pack --resources-only MODULE.gdm MODULE-NAME-FILE OUTPUT
// The second packs behind an offsets block alone: the resources the page carries.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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
    std::fprintf(stderr, "usage: kelp-pack PROGRAM|--resources-only MODULE.gdm MODULE-NAME-FILE OUTPUT\n");
    return 2;
  }
  const bool resources_only = std::string_view(argv[1]) == "--resources-only";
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
    auto program = resources_only ? kelp::pack::offsets_block_alone() : read_all(argv[1]);
    const auto packed = kelp::pack::pack(std::move(program), module, name);
    kelp::files::write_file_whole(argv[4], std::string(packed.begin(), packed.end()), true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-pack: %s\n", e.what());
    return 1;
  }
  return 0;
}
