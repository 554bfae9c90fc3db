// SPDX-License-Identifier: MIT
// kelp-fontgen: turns the console's 8x16 code page 437 font (a PSF1 file) into the
// glyph table the program carries.
//   kelp-fontgen FONT.psf OUTPUT.cpp

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "files/published_file.h"
#include "tools/input_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelp-fontgen FONT.psf OUTPUT.cpp\n");
    return 2;
  }
  std::vector<unsigned char> psf;
  try {
    const std::string bytes = kelp::tools::read_input_file(argv[1]);
    psf.assign(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-fontgen: %s\n", e.what());
    return 1;
  }
  // PSF1: magic 36 04, mode, bytes per glyph; 256 glyphs unless mode bit 0 asks for 512.
  if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04 || psf[3] != 16 || (psf[2] & 1) != 0 ||
      psf.size() < 4 + 256 * 16) {
    std::fprintf(stderr, "kelp-fontgen: %s is not a 256-glyph 8x16 PSF1 font\n", argv[1]);
    return 1;
  }
  // The glyph of 0xDB must be the full block, or this is not a code page 437 font.
  for (int row = 0; row < 16; ++row) {
    if (psf[4 + 0xDB * 16 + static_cast<size_t>(row)] != 0xFF) {
      std::fprintf(stderr, "kelp-fontgen: %s is not in code page 437 order\n", argv[1]);
      return 1;
    }
  }
  std::ostringstream out;
  out << "// Made by kelp-fontgen from the console's 8x16 font; not to be edited.\n"
      << "#include \"display/vga_font.h\"\n\nnamespace kelp {\n\nconst std::array<uint8_t, 4096> vga_font = {";
  for (size_t i = 0; i < 4096; ++i) out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(psf[4 + i]) << ",";
  out << "\n};\n\n}  // namespace kelp\n";
  try {
    kelp::files::write_file_whole(argv[2], out.str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-fontgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
