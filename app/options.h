// SPDX-License-Identifier: MIT
#pragma once
// The command line, parsed in one place: what to show or record, and how.

#include <cstdint>
#include <string>
#include <vector>

#include "music/sound_mode.h"

namespace kelp {

enum class PresenterChoice { automatic, window, terminal };

struct Still {
  double seconds;  // machine time
  std::string file;
};

// The outputs of one free-running run; any of them alone or several together.
struct RecordOptions {
  std::string video;  // --record FILE
  std::string audio;  // --audio FILE.wav|.flac
  std::vector<Still> stills;
  std::string frames_dir;
  std::string log;
  bool lossless = false;
  int width = 0, height = 0;   // --size; 0: 720 x 400
  int fps = 0;                 // --fps; 0: the VGA's own rate
  std::vector<double> key_at;  // machine seconds
  int key_after_line = 0;      // a pass of the credit lines; 0: neither given, the default key during line 3
  int64_t start_time_ns = -1;  // --start-time, past midnight; -1: the default moment
  bool force = false;

  bool any_output() const {
    return !video.empty() || !audio.empty() || !stills.empty() || !frames_dir.empty() || !log.empty();
  }
};

struct Options {
  bool help = false;
  bool version = false;
  PresenterChoice presenter = PresenterChoice::automatic;
  bool fullscreen = false;
  bool mute = false;
  SoundMode sound = SoundMode::card;
  RecordOptions record;
};

struct ParsedOptions {
  Options options;
  std::string error;  // one line, empty when the command line is good
};

ParsedOptions parse_options(const std::vector<std::string>& args);  // without the program name
std::string usage_text();

}  // namespace kelp
