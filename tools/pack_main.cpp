// kelp-pack: makes the intro's own file from the linked program and the module.
//   kelp-pack PROGRAM MODULE.gdm MODULE-NAME-FILE OUTPUT

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/atomic_file.h"
#include "tools/pack.h"

namespace {
std::vector<uint8_t> read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kelp-pack PROGRAM MODULE.gdm MODULE-NAME-FILE OUTPUT\n");
    return 2;
  }
  try {
    const auto name_bytes = read_all(argv[3]);
    const auto packed =
        kelp::pack::pack(read_all(argv[1]), read_all(argv[2]), std::string(name_bytes.begin(), name_bytes.end()));
    kelp::tools::write_file_atomically(argv[4], std::string(packed.begin(), packed.end()), true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-pack: %s\n", e.what());
    return 1;
  }
  return 0;
}
