// SPDX-License-Identifier: MIT
// The command line's one parser: GNU long options through getopt_long, and the checks
// that tie them together.

#include "app/options.h"

#include <getopt.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kelp {

namespace {

enum Code : int {
  help = 'h',
  version = 'V',
  window = 1000,
  terminal,
  fullscreen,
  mute,
  sound,
  record,
  lossless,
  size,
  fps,
  audio,
  key_at,
  key_after_line,
  start_time,
  still,
  frames,
  log,
  force,
};

const option long_options[] = {
    {"help", no_argument, nullptr, help},
    {"version", no_argument, nullptr, version},
    {"window", no_argument, nullptr, window},
    {"terminal", no_argument, nullptr, terminal},
    {"fullscreen", no_argument, nullptr, fullscreen},
    {"mute", no_argument, nullptr, mute},
    {"sound", required_argument, nullptr, sound},
    {"record", required_argument, nullptr, record},
    {"lossless", no_argument, nullptr, lossless},
    {"size", required_argument, nullptr, size},
    {"fps", required_argument, nullptr, fps},
    {"audio", required_argument, nullptr, audio},
    {"key-at", required_argument, nullptr, key_at},
    {"key-after-line", required_argument, nullptr, key_after_line},
    {"start-time", required_argument, nullptr, start_time},
    {"still", required_argument, nullptr, still},
    {"frames", required_argument, nullptr, frames},
    {"log", required_argument, nullptr, log},
    {"force", no_argument, nullptr, force},
    {nullptr, 0, nullptr, 0},
};

bool parse_int(const std::string& s, int low, int high, int& out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high) return false;
  out = v;
  return true;
}

// Machine seconds: finite, not negative, and within a day of show.
bool parse_seconds(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v) || v < 0 || v > 86'400) return false;
  out = v;
  return true;
}

// HH:MM:SS with hundredths if wanted (H:MM:SS.s too), a moment of one day, as ns past midnight.
bool parse_time_of_day(const std::string& s, int64_t& out) {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  const size_t first = s.find(':'), second = s.find(':', first == std::string::npos ? 0 : first + 1);
  if (first == std::string::npos || second == std::string::npos || second - first != 3) return false;
  const size_t dot = s.find('.', second);
  const std::string whole = s.substr(second + 1, dot == std::string::npos ? std::string::npos : dot - second - 1);
  if (whole.size() != 2 || !parse_int(s.substr(0, first), 0, 23, hours) ||
      !parse_int(s.substr(first + 1, 2), 0, 59, minutes) || !parse_int(whole, 0, 59, seconds))
    return false;
  if (dot != std::string::npos) {
    std::string fraction = s.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 2) return false;
    if (fraction.size() == 1) fraction += '0';
    if (!parse_int(fraction, 0, 99, hundredths)) return false;
  }
  if (first == 0 || first > 2) return false;
  out = (((hours * 60LL + minutes) * 60 + seconds) * 100 + hundredths) * 10'000'000LL;
  return true;
}

bool ends_with_png(const std::string& file) {
  if (file.size() <= 4) return false;  // ".png" alone names no file
  std::string tail = file.substr(file.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

}  // namespace

std::string usage_text() {
  return R"(Usage: kelp-intro [OPTION]...
Shows the intro in a window when a display is there, else in the terminal.

  -h, --help             show this help and exit
  -V, --version          show the version, licences and libraries' versions
      --window           show it in a window
      --terminal         show it in this terminal (80 x 25 at least)
      --fullscreen       start the window fullscreen
      --mute             open no audio device; the show is otherwise the same
      --sound MODE       card (default): the Sound Blaster 2.0's sound;
                         modern: stereo, interpolated, unfiltered

Recording (runs the whole show unseen, faster than real time):
      --record FILE      a video with sound: .mp4, .mkv or .webm
      --lossless         a lossless video codec
      --size WxH         scale the 720 x 400 picture as the window does
      --fps N            N frames a second (1 to 240), not the VGA's 70.086
      --audio FILE       the sound alone: .wav or .flac
      --still S:FILE.png the frame on screen at S machine seconds (0 to 86400),
                         720 x 400 (repeatable)
      --frames DIR       every frame as a PNG
      --log FILE.jsonl   per frame a line: number, time, palette, volume, cells
      --key-at S         press a key at S machine seconds (repeatable)
      --key-after-line N press a key while the Nth credit line shows, counted
                         on past the wrap (16 is line 1 again; 3 when neither
                         key option is given)
      --start-time T     start when the DOS clock reads T, HH:MM:SS.ss (default
                         12:00:00, so the opening holds its full two seconds)
      --force            overwrite files that exist

Keys: any key ends the credit lines after the current one. Kept by the program,
never seen by the show: Alt+Enter toggles fullscreen in the window; Alt+S saves
a screenshot; Alt+P pauses and resumes; Alt+= and Alt+- turn the music up and
down, Alt+M mutes it and back. Ctrl-C, closing the window, SIGINT, SIGTERM and
SIGHUP end it.

Exit status: 0 the show ran to its end (or was ended by the user); 1 it could
not start, a recording failed or output could not be written;
2 the command line was wrong.
)";
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions result;
  Options& o = result.options;
  RecordOptions& r = o.record;
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back("kelp-intro");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  const auto fail = [&](std::string why) {
    result.error = std::move(why);
    return result;
  };
  opterr = 0;
  optind = 0;  // glibc: start a fresh scan
  while (true) {
    const int code = getopt_long(static_cast<int>(storage.size()), argv.data(), "+:hV", long_options, nullptr);
    if (code == -1) break;
    const std::string value = optarg != nullptr ? optarg : "";
    const std::string given = argv[static_cast<size_t>(optind) - 1];
    switch (code) {
      case help:
        o.help = true;
        break;
      case version:
        o.version = true;
        break;
      case window:
        o.presenter = PresenterChoice::window;
        break;
      case terminal:
        o.presenter = PresenterChoice::terminal;
        break;
      case fullscreen:
        o.fullscreen = true;
        break;
      case mute:
        o.mute = true;
        break;
      case sound:
        if (value == "card") {
          o.sound = SoundMode::card;
        } else if (value == "modern") {
          o.sound = SoundMode::modern;
        } else {
          return fail("--sound takes card or modern, not '" + value + "'");
        }
        break;
      case record:
        if (value.empty()) return fail("--record needs a file name");
        r.video = value;
        break;
      case lossless:
        r.lossless = true;
        break;
      case size: {
        const size_t x = value.find('x');
        // 4K at most: 8K took 908 MB and gives the 720 x 400 picture nothing more.
        if (x == std::string::npos || !parse_int(value.substr(0, x), 16, 3840, r.width) ||
            !parse_int(value.substr(x + 1), 16, 2160, r.height) || r.width % 2 != 0 || r.height % 2 != 0)
          return fail("--size takes WIDTHxHEIGHT, even numbers from 16x16 to 3840x2160, not '" + value + "'");
        break;
      }
      case fps:
        if (!parse_int(value, 1, 240, r.fps))
          return fail("--fps takes a whole number from 1 to 240, not '" + value + "'");
        break;
      case audio:
        if (value.empty()) return fail("--audio needs a file name");
        r.audio = value;
        break;
      case key_at: {
        double t = 0;
        if (!parse_seconds(value, t))
          return fail("--key-at takes machine seconds from 0 to 86400, not '" + value + "'");
        r.key_at.push_back(t);
        break;
      }
      case key_after_line:
        // 20,000 lines are about eleven hours of show.
        if (!parse_int(value, 1, 20'000, r.key_after_line))
          return fail("--key-after-line takes a credit line from 1 to 20000 (16 is line 1 again), not '" + value + "'");
        break;
      case start_time:
        if (!parse_time_of_day(value, r.start_time_ns))
          return fail("--start-time takes HH:MM:SS or HH:MM:SS.ss from 00:00:00 to 23:59:59.99, not '" + value + "'");
        break;
      case still: {
        const size_t colon = value.find(':');
        double t = 0;
        if (colon == std::string::npos || !parse_seconds(value.substr(0, colon), t) || colon + 1 == value.size())
          return fail("--still takes SECONDS:FILE.png, SECONDS from 0 to 86400, not '" + value + "'");
        const std::string file = value.substr(colon + 1);
        if (!ends_with_png(file)) return fail("--still writes PNG only: the file must end in .png, not '" + file + "'");
        r.stills.push_back({t, file});
        break;
      }
      case frames:
        if (value.empty()) return fail("--frames needs a folder");
        r.frames_dir = value;
        break;
      case log:
        if (value.empty()) return fail("--log needs a file name");
        r.log = value;
        break;
      case force:
        r.force = true;
        break;
      case ':':
        return fail(given + " needs a value");
      default:
        return fail("unknown option '" + given + "'");
    }
  }
  if (optind < static_cast<int>(storage.size()))
    return fail("unexpected argument '" + storage[static_cast<size_t>(optind)] + "'");
  if (o.help || o.version) return result;

  const bool recording = r.any_output();
  if (!recording && (r.lossless || r.width != 0 || r.fps != 0 || !r.key_at.empty() || r.key_after_line != 0 ||
                     r.start_time_ns >= 0 || r.force))
    return fail("the recording options need an output: --record, --audio, --still, --frames or --log");
  if (recording && (o.presenter != PresenterChoice::automatic || o.fullscreen || o.mute))
    return fail(
        "a recording shows nothing and plays nothing: --window, --terminal, --fullscreen and --mute do not apply");
  if (!r.key_at.empty() && r.key_after_line != 0) return fail("--key-at and --key-after-line exclude each other");
  if (r.video.empty() && (r.lossless || r.width != 0 || r.fps != 0))
    return fail("--lossless, --size and --fps shape the video of --record");
  return result;
}

}  // namespace kelp
