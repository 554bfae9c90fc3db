// SPDX-License-Identifier: MIT
// kelp-crunch: turns a picture source into a crunched-screen record compiled into the program.
//   kelp-crunch SOURCE.art SYMBOL OUTPUT.cpp     a C++ definition of `const CrunchedScreen SYMBOL`
//   kelp-crunch SOURCE.art --bin OUTPUT.bin      the raw record

#include <cstdio>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>

#include "files/published_file.h"
#include "tools/art_source.h"
#include "tools/cruncher.h"
#include "tools/input_file.h"

namespace {

std::string cpp_definition(const std::vector<uint8_t>& record, const std::string& symbol, const std::string& source) {
  std::ostringstream out;
  out << "// Made by kelp-crunch from " << source << "; edit the source, not this file.\n"
      << "#include \"screens/stored_screens.h\"\n\nnamespace kelp {\n\nnamespace {\n"
      << "const uint8_t " << symbol << "_record[" << record.size() << "] = {";
  for (size_t i = 0; i < record.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(record[i]) << ",";
  }
  out << "\n};\n}  // namespace\n\nconst CrunchedScreen " << symbol << "{" << symbol
      << "_record};\n\n}  // namespace kelp\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kelp-crunch SOURCE.art SYMBOL OUTPUT.cpp | kelp-crunch SOURCE.art --bin OUTPUT.bin\n");
    return 2;
  }
  const std::string source = argv[1], symbol = argv[2], output = argv[3];
  try {
    const std::string text = kelp::tools::read_input_file(source);
    std::vector<uint8_t> record;
    try {
      record = kelp::art::crunch_record(kelp::art::parse_source(text));
    } catch (const std::exception& e) {
      throw std::runtime_error(source + ": " + e.what());
    }
    const std::string bytes = symbol == "--bin" ? std::string(record.begin(), record.end())
                                                : cpp_definition(record, symbol, source.substr(source.rfind('/') + 1));
    kelp::files::write_file_whole(output, bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-crunch: %s\n", e.what());
    return 1;
  }
  return 0;
}
