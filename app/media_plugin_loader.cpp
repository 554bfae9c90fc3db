// SPDX-License-Identifier: MIT
// dlopen of kelp-media.so from fixed places relative to the program's own file: a show never
// maps FFmpeg's libraries, and no directory the user stands in can slip a library in.

#include "app/media_plugin_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "app/own_executable.h"

namespace kelp {

namespace {

struct Loaded {
  const KelpMediaPlugin* plugin = nullptr;
  std::string error;
};

// dlerror()'s text, with `path` in front where it does not name it already (a missing
// library the plugin needs is named alone).
std::string load_error(const std::string& path) {
  const char* said = ::dlerror();
  const std::string why = said != nullptr ? said : "cannot be loaded";
  return why.rfind(path + ":", 0) == 0 ? why : path + ": " + why;
}

Loaded load() {
  const std::string program = own_executable_path();
  if (program.empty()) return {nullptr, "cannot tell where the program is"};
  const std::vector<std::string> places = media_plugin_places(program);
  // The first place holding the file is the one used: a broken plugin there is reported,
  // not passed over for another.
  struct stat st {};
  const auto found =
      std::find_if(places.begin(), places.end(), [&](const std::string& p) { return ::stat(p.c_str(), &st) == 0; });
  if (found == places.end()) return {nullptr, "found neither " + places[0] + " nor " + places[1]};
  const std::string& path = *found;
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {nullptr, load_error(path)};
  const auto entry = reinterpret_cast<KelpMediaEntry>(::dlsym(library, KELP_MEDIA_ENTRY));
  if (entry == nullptr) {
    ::dlclose(library);
    return {nullptr, path + ": not kelp-intro's media plugin (it has no " KELP_MEDIA_ENTRY ")"};
  }
  const KelpMediaPlugin* plugin = entry();
  if (plugin == nullptr || plugin->interface_version != kelp_media_interface_version) {
    const std::string version = plugin == nullptr ? "none" : std::to_string(plugin->interface_version);
    ::dlclose(library);
    return {nullptr, path + ": from another build (its interface is " + version + ", this program's is " +
                         std::to_string(kelp_media_interface_version) + ")"};
  }
  return {plugin, {}};  // never closed: writers may live until the process ends
}

}  // namespace

std::vector<std::string> media_plugin_places(const std::string& program) {
  const std::filesystem::path dir = std::filesystem::path(program).parent_path();
  return {(dir / KELP_MEDIA_PLUGIN_FROM_BINDIR / KELP_MEDIA_PLUGIN).lexically_normal().string(),
          (dir / KELP_MEDIA_PLUGIN).lexically_normal().string()};
}

const KelpMediaPlugin* media_plugin(std::string& error) {
  static const Loaded loaded = load();
  if (loaded.plugin == nullptr) error = loaded.error;
  return loaded.plugin;
}

}  // namespace kelp
