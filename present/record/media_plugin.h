// SPDX-License-Identifier: MIT
#pragma once
// The C interface between the program and kelp-media.so, the plugin that alone links FFmpeg's
// libraries: loaded only when a recording writes a video or sound file, so a show does not map them.

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Raised whenever the table or the meaning of a call changes: a plugin left from another
// build is refused instead of called wrongly.
constexpr uint32_t kelp_media_interface_version = 1;

struct KelpMediaSettings {
  int video;               // 0: the sound alone
  int width, height;       // the encoded picture; the source is always 720 x 400
  int rate_num, rate_den;  // frames a second
  int lossless;
  int sample_rate;  // interleaved stereo S16 in
};

struct KelpMediaWriter;  // one output file, opaque to the program

// Calls that can fail return null on success, else one line saying why, owned by the writer
// and valid until its next call.
struct KelpMediaPlugin {
  uint32_t interface_version;  // first, whatever the version: read before anything else
  // "libavformat 59.27.100" and the others, one a line.
  const char* (*library_versions)();
  KelpMediaWriter* (*create)();  // null when out of memory
  void (*destroy)(KelpMediaWriter*);
  // Opens `path` as the container `format` names ("mp4", "matroska", "webm", "wav", "flac").
  const char* (*open)(KelpMediaWriter*, const char* path, const char* format, const KelpMediaSettings*);
  // The next frame: 720 x 400 ARGB, row by row; `changed` 0 when it is the last one again.
  const char* (*add_picture)(KelpMediaWriter*, const uint32_t* argb, int changed);
  const char* (*add_sound)(KelpMediaWriter*, const int16_t* stereo, size_t frames);
  // Flushes the encoders and writes the trailer.
  const char* (*finish)(KelpMediaWriter*);
  const char* (*codecs)(KelpMediaWriter*);  // e.g. "h264 + aac", valid as a failure's line is
};

// The one symbol the plugin exports.
#define KELP_MEDIA_ENTRY "kelp_media_plugin"
__attribute__((visibility("default"))) const KelpMediaPlugin* kelp_media_plugin();
using KelpMediaEntry = const KelpMediaPlugin* (*)();
}
