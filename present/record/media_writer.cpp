// SPDX-License-Identifier: MIT
// The program's side of a media file: each call handed to the plugin's table.

#include "present/record/media_writer.h"

#include <algorithm>
#include <new>

namespace kelp::record {

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  std::string end = s.substr(s.size() - tail.size());
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == tail;
}

// A call of the table: null, or the line saying why it failed.
bool succeeded(const char* failure, std::string& error) {
  if (failure == nullptr) return true;
  error = failure;
  return false;
}

}  // namespace

MediaWriter::MediaWriter(const KelpMediaPlugin& plugin) : plugin_(plugin), writer_(plugin.create()) {
  if (writer_ == nullptr) throw std::bad_alloc();
}

MediaWriter::~MediaWriter() { plugin_.destroy(writer_); }

bool MediaWriter::open(const std::string& path, const std::string& format_name, const MediaSettings& settings,
                       std::string& error) {
  const KelpMediaSettings s{settings.video ? 1 : 0, settings.width,    settings.height,     settings.rate_num,
                            settings.rate_den,      settings.lossless, settings.sample_rate};
  return succeeded(plugin_.open(writer_, path.c_str(), format_name.c_str(), &s), error);
}

bool MediaWriter::add_picture(const uint32_t* argb, bool changed, std::string& error) {
  return succeeded(plugin_.add_picture(writer_, argb, changed ? 1 : 0), error);
}

bool MediaWriter::add_sound(const int16_t* stereo, size_t frames, std::string& error) {
  return succeeded(plugin_.add_sound(writer_, stereo, frames), error);
}

bool MediaWriter::finish(std::string& error) { return succeeded(plugin_.finish(writer_), error); }

std::string MediaWriter::codecs() const { return plugin_.codecs(writer_); }

std::string container_for(const std::string& path, bool audio_only) {
  if (audio_only) {
    if (ends_with(path, ".wav")) return "wav";
    if (ends_with(path, ".flac")) return "flac";
    return "";
  }
  if (ends_with(path, ".mp4")) return "mp4";
  if (ends_with(path, ".mkv")) return "matroska";
  if (ends_with(path, ".webm")) return "webm";
  return "";
}

}  // namespace kelp::record
