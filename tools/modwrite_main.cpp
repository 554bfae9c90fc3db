// kelp-modwrite: builds the GDM module from its song source, samples synthesised.
//   kelp-modwrite SONG.song OUTPUT.gdm [NAME-FILE]   NAME-FILE receives the 8.3 file name

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/atomic_file.h"
#include "tools/gdm_writer.h"
#include "tools/song_source.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: kelp-modwrite SONG.song OUTPUT.gdm [NAME-FILE]\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kelp-modwrite: cannot read %s\n", argv[1]);
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const kelp::song::Song song = kelp::song::parse(text.str());
    const auto bytes = kelp::gdm::write_module(song.module);
    kelp::tools::write_file_atomically(argv[2], std::string(bytes.begin(), bytes.end()));
    if (argc == 4) kelp::tools::write_file_atomically(argv[3], song.file_name + ".GDM");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-modwrite: %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
