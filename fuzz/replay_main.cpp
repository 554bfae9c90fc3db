// SPDX-License-Identifier: MIT
// Runs a fuzz target once on each stored input, without libFuzzer, so that the test trees
// (any compiler, the sanitizers) replay the seeds and every crash ever found.
//   NAME_replay [--crashes DIR] PATH...
// A PATH is a file or a folder of inputs and must hold at least one; the crash folder may be
// missing or empty.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// Every regular file of `path`, sorted so that a run is the same on every machine.
std::vector<fs::path> inputs_in(const fs::path& path) {
  if (!fs::is_directory(path)) return {path};
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(path))
    if (entry.is_regular_file() && entry.path().filename().string().front() != '.') found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg == "--crashes") {
        if (++i == argc) throw std::runtime_error("--crashes needs a folder");
        if (fs::exists(argv[i])) {
          const auto crashes = inputs_in(argv[i]);
          inputs.insert(inputs.end(), crashes.begin(), crashes.end());
        }
        continue;
      }
      const auto found = inputs_in(argv[i]);
      if (found.empty()) throw std::runtime_error(std::string(argv[i]) + ": no inputs");
      inputs.insert(inputs.end(), found.begin(), found.end());
    }
    if (inputs.empty()) throw std::runtime_error("usage: replay [--crashes DIR] PATH...");
    for (const fs::path& input : inputs) {
      std::printf("%s\n", input.c_str());
      std::fflush(stdout);  // the last name printed is the input that crashed
      const std::string bytes = kelp::tools::read_input_file(input.string());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "replay: %s\n", e.what());
    return 1;
  }
  std::printf("%zu inputs, no failure\n", inputs.size());
  return 0;
}
