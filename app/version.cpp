// SPDX-License-Identifier: MIT
// The versions a bug report needs: ours from the build, the libraries' as linked.

#include "app/version.h"

#include <SDL.h>
#include <xmp.h>

#include "present/record/media_writer.h"

namespace kelp {

std::string version_text() {
  SDL_version sdl{};
  SDL_GetVersion(&sdl);
  std::string out = "kelp-intro " KELP_VERSION "\n";
  out += "SDL " + std::to_string(sdl.major) + '.' + std::to_string(sdl.minor) + '.' + std::to_string(sdl.patch) + '\n';
  out += std::string("libxmp ") + xmp_version + '\n';
  out += record::ffmpeg_versions();
  return out;
}

}  // namespace kelp
