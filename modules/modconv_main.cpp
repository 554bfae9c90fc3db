// SPDX-License-Identifier: MIT
// kelp-modconv: a MOD or S3M module written as GDM, the format the intro's engine plays.
//   kelp-modconv IN OUT.gdm [--strict] [--compare]

#include <cstdio>
#include <string>
#include <vector>

#include "files/published_file.h"
#include "modules/conversion.h"
#include "modules/render_compare.h"
#include "tools/input_file.h"

namespace {

constexpr size_t warnings_shown = 20;

int usage() {
  std::fprintf(stderr, "usage: kelp-modconv IN OUT.gdm [--strict] [--compare]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  kelp::modules::Options options;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--strict")
      options.strict = true;
    else if (arg == "--compare")
      check = true;
    else if (arg.starts_with("--"))
      return usage();
    else
      files.push_back(arg);
  }
  if (files.size() != 2) return usage();
  const std::string& in = files[0];
  try {
    const std::string text = kelp::tools::read_input_file(in);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    kelp::modules::Conversion c;
    try {
      c = kelp::modules::convert(bytes, options);
    } catch (const kelp::modules::ConversionError& e) {
      throw std::runtime_error(in + ": " + e.what());
    }
    for (size_t i = 0; i < c.warnings.size() && i < warnings_shown; ++i)
      std::fprintf(stderr, "kelp-modconv: warning: %s: %s\n", in.c_str(), c.warnings[i].c_str());
    if (c.warnings.size() > warnings_shown)
      std::fprintf(stderr, "kelp-modconv: warning: %s: %zu more such places\n", in.c_str(),
                   c.warnings.size() - warnings_shown);
    kelp::files::write_file_whole(files[1], std::string(c.bytes.begin(), c.bytes.end()));
    std::printf("%s: %s, %zu orders, %zu patterns, %zu samples\n", in.c_str(), c.kind.c_str(), c.module.orders.size(),
                c.module.patterns.size(), c.module.samples.size());
    if (check) std::printf("compare: %s\n", kelp::modules::describe(kelp::modules::compare(bytes, c.bytes)).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-modconv: %s\n", e.what());
    return 1;
  }
  return 0;
}
