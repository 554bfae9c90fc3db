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
  // The font's licence binds the program as a whole; the copyright file says it in full.
  out +=
      "\nLicences: kelp-intro's own code is under the MIT licence. The program carries\n"
      "the 8x16 font of Debian's console-data, under the GNU GPL version 2 (GPL-2),\n"
      "so the program as distributed may be copied on the terms of GPL-2. In full:\n"
      "share/doc/kelp-intro/copyright where it is installed.\n";
  return out;
}

}  // namespace kelp
