// SPDX-License-Identifier: MIT
// Screenshots through the one PNG encoder, written as the recorder writes its stills.

#include "present/screenshot.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "display/frame_renderer.h"
#include "display/png_image.h"
#include "files/published_file.h"

namespace kelp {

namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of XDG_PICTURES_DIR="..." in user-dirs.dirs: "$HOME/..." or an absolute path.
std::string configured_pictures(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs =
      (config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  std::ifstream in(dirs);
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME/", 0) == 0) value = home + value.substr(5);
    // "$HOME/" alone is how the file says the folder is not wanted.
    return value.front() == '/' && value != home + "/" ? value : "";
  }
  return "";
}

}  // namespace

std::string pictures_folder() {
  const char* home = std::getenv("HOME");
  const std::string folder = home != nullptr && home[0] == '/' ? configured_pictures(home) : "";
  return is_folder(folder) ? folder : ".";
}

std::string save_screenshot(const Frame& frame, std::string& error) {
  FrameRenderer renderer;
  renderer.render(frame);
  const std::vector<uint8_t> png = encode_png(renderer.pixels().data(), frame_width, frame_height, error);
  if (png.empty()) return "";

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  const std::string stem = pictures_folder() + "/kelp-intro-" + stamp;
  for (int n = 1; n < 100; ++n) {
    char suffix[16] = ".png";
    if (n > 1) std::snprintf(suffix, sizeof suffix, "-%d.png", n);
    const std::string path = stem + suffix;
    files::PendingOutput file;
    if (!file.create_file(path, files::Replace::never, error)) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0) continue;  // taken within the same second
      return "";
    }
    if (!file.write(png.data(), png.size(), error) || !files::publish({&file}, error)) return "";
    return path;
  }
  error = "too many screenshots within one second";
  return "";
}

}  // namespace kelp
