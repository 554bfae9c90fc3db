// SPDX-License-Identifier: MIT
// Picking the reader for a picture file.

#include "pictures/read_picture.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "pictures/ansi_reader.h"
#include "pictures/bin_reader.h"
#include "pictures/xbin_reader.h"
#include "tools/input_file.h"

namespace kelp::pictures {

namespace {

std::string extension(const std::string& path) {
  std::string e = std::filesystem::path(path).extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

}  // namespace

bool is_picture_name(const std::string& path) {
  const std::string e = extension(path);
  return e == ".ans" || e == ".bin" || e == ".xb" || e == ".xbin" || e == ".art";
}

Picture read_picture(const std::string& path) {
  const std::string e = extension(path);
  if (!is_picture_name(path))
    throw std::runtime_error(path + ": not a picture format (.ans, .bin, .xb or .art): " + tools::printable(e));
  const std::string bytes = tools::read_input_file(path);
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  try {
    if (e == ".ans") return read_ansi(file);
    if (e == ".bin") return read_bin(file);
    if (e == ".art") {
      Picture ours;
      ours.cells = art::parse_source(bytes);
      return ours;
    }
    return read_xbin(file);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
}

}  // namespace kelp::pictures
