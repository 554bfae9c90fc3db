// SPDX-License-Identifier: MIT
#pragma once
// A video with sound, or the sound alone, through FFmpeg's libraries in kelp-media.so: the
// container from the file name, the codecs from the container and --lossless.

#include <cstdint>
#include <string>

#include "present/record/media_plugin.h"

namespace kelp::record {

struct MediaSettings {
  bool video = true;
  int width = 720, height = 400;   // the encoded picture; the source is always 720 x 400
  int rate_num = 0, rate_den = 1;  // frames a second
  bool lossless = false;
  int sample_rate = 48'000;  // interleaved stereo S16 in
};

class MediaWriter {
 public:
  // `plugin` is loaded for as long as the process runs.
  explicit MediaWriter(const KelpMediaPlugin& plugin);
  MediaWriter(const MediaWriter&) = delete;
  MediaWriter& operator=(const MediaWriter&) = delete;
  ~MediaWriter();

  // Opens `path` (written as it is given; the caller picks a temporary name) as the
  // container `format_name` names. On failure returns false with `error` set.
  bool open(const std::string& path, const std::string& format_name, const MediaSettings& settings, std::string& error);
  // The next frame: 720 x 400 ARGB, row by row; `changed` false when it is the last one again.
  bool add_picture(const uint32_t* argb, bool changed, std::string& error);
  bool add_sound(const int16_t* stereo, size_t frames, std::string& error);
  // Flushes the encoders and writes the trailer.
  bool finish(std::string& error);
  std::string codecs() const;  // e.g. "h264 + aac", for the summary

 private:
  const KelpMediaPlugin& plugin_;
  KelpMediaWriter* writer_;
};

// The container for a file name's extension ("mp4", "matroska", "webm", "wav", "flac"), or
// empty when none fits. `audio_only` picks among the sound files.
std::string container_for(const std::string& path, bool audio_only);

}  // namespace kelp::record
