// SPDX-License-Identifier: MIT
// The versions a bug report needs: ours from the build, the libraries' as linked or loaded.

#include "app/version.h"

#include <SDL.h>
#include <xmp.h>

#include "app/media_plugin_loader.h"

namespace kelp {

std::string version_text() {
  SDL_version sdl{};
  SDL_GetVersion(&sdl);
  std::string out = "kelp-intro " KELP_VERSION "\n";
  out += "SDL " + std::to_string(sdl.major) + '.' + std::to_string(sdl.minor) + '.' + std::to_string(sdl.patch) + '\n';
  out += std::string("libxmp ") + xmp_version + '\n';
  std::string why;
  if (const KelpMediaPlugin* media = media_plugin(why))
    out += media->library_versions();
  else  // a show needs none of them
    out += "FFmpeg's libraries: not available (" + why + ")\n";
  return out;
}

}  // namespace kelp
