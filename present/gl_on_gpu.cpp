// SPDX-License-Identifier: MIT
// The X server's direct-rendering extensions and the kernel's render nodes tell whether a
// GPU would draw GL, without loading a GL driver to ask it.

#include "present/gl_on_gpu.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <glob.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kelp {

namespace {

bool software_gl_forced() {
  const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0;
}

// A GPU's GL on X goes through DRI3 or DRI2, or the NVIDIA driver's own extension. The
// X library is SDL's, already loaded: asked for by name so that nothing links it again.
// -1 when it cannot be told.
int x11_server_has_gpu(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return -1;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  const auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
  int found = -1;
  if (query != nullptr) {
    found = 0;
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
      int opcode = 0, event = 0, error = 0;
      if (query(info.info.x11.display, name, &opcode, &event, &error)) found = 1;
    }
  }
  dlclose(x11);
  return found;
}

bool render_node_usable() {
  glob_t nodes{};
  bool usable = false;
  if (glob("/dev/dri/renderD*", 0, nullptr, &nodes) == 0)
    for (size_t i = 0; i < nodes.gl_pathc && !usable; ++i) usable = access(nodes.gl_pathv[i], R_OK | W_OK) == 0;
  globfree(&nodes);
  return usable;
}

}  // namespace

bool gl_on_gpu(SDL_Window* window) {
  if (software_gl_forced()) return false;
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "x11") return x11_server_has_gpu(window) != 0;
  if (driver == "wayland" || driver == "kmsdrm") return render_node_usable();
  return true;
}

}  // namespace kelp
