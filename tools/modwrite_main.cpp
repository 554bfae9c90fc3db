// SPDX-License-Identifier: MIT
// kelp-modwrite: builds the GDM module from its song source, samples synthesised.
//   kelp-modwrite SONG.song OUTPUT.gdm [NAME-FILE]   NAME-FILE receives the 8.3 file name

#include <cstdio>
#include <stdexcept>

#include "files/published_file.h"
#include "packing/packed_file.h"
#include "tools/gdm_writer.h"
#include "tools/input_file.h"
#include "tools/song_source.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: kelp-modwrite SONG.song OUTPUT.gdm [NAME-FILE]\n");
    return 2;
  }
  try {
    const std::string text = kelp::tools::read_input_file(argv[1]);
    std::vector<uint8_t> bytes;
    kelp::song::Song song;
    try {
      song = kelp::song::parse(text);
      bytes = kelp::gdm::write_module(song.module);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string(argv[1]) + ": " + e.what());
    }
    if (bytes.size() > kelp::module_size_limit)
      throw std::runtime_error(std::string(argv[1]) + ": the module would be larger than the engine's limit of " +
                               std::to_string(kelp::module_size_limit >> 20) + " MiB");
    std::vector<kelp::files::Output> outputs = {{argv[2], std::string(bytes.begin(), bytes.end())}};
    if (argc == 4) outputs.push_back({argv[3], song.file_name + ".GDM"});
    kelp::files::write_files_whole(outputs);  // both or neither
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-modwrite: %s\n", e.what());
    return 1;
  }
  return 0;
}
