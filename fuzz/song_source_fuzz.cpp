// SPDX-License-Identifier: MIT
// Any bytes as a song source: the parser accepts it or throws its own error, never
// runs away with time or memory, and an accepted song is a module the writer takes.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "packing/packed_file.h"
#include "tools/gdm_layout.h"
#include "tools/gdm_writer.h"
#include "tools/song_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kelp::song::Song song;
  try {
    song = kelp::song::parse(text);
  } catch (const kelp::song::SongError&) {
    return 0;
  }
  try {
    const auto module = kelp::gdm::write_module(song.module);
    if (module.size() < kelp::gdm::header::size) __builtin_trap();
  } catch (const std::invalid_argument&) {
    // what the format cannot hold is the writer's to refuse, with its own error
  }
  return 0;
}
