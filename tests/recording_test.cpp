// SPDX-License-Identifier: MIT
// The recorder end to end, in process: what libavformat reads back from its files, its
// stills against the window's picture, its sound against the show's volume, its frame log
// run to run, and its refusals, which leave nothing behind.

#include "app/recording.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "console/vga_timing.h"
#include "display/frame_renderer.h"
#include "present/record/recorder.h"
#include "tests/support/engine_spy.h"
#include "tests/support/show_run.h"
#include "tests/support/temp_folder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kelp {
namespace {

namespace fs = std::filesystem;

constexpr double frame_seconds = static_cast<double>(vga::dots_per_frame) / vga::dot_clock_hz;

// Raises `sig` blocked: it waits until the program, ready for it, unblocks it, so the test
// never races the run.
void raise_blocked(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  std::raise(sig);
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh directory per test, removed afterwards.
class Recording : public TempFolder {
 protected:
  // The shortest show: a key at once ends the credits after the first line.
  static RecordOptions short_show() {
    RecordOptions o;
    o.key_at = {0.1};
    return o;
  }
  // Runs the packed program (only it finds its module) with the options as arguments.
  int record(const RecordOptions& o, std::string* stderr_text = nullptr,
             const std::function<void()>& in_child = nullptr) const {
    return record_with(KELP_INTRO_FILE, o, stderr_text, in_child);
  }
  int record_with(const std::string& program, const RecordOptions& o, std::string* stderr_text = nullptr,
                  const std::function<void()>& in_child = nullptr) const {
    std::vector<std::string> args = {program};
    auto add = [&](const std::string& option, const std::string& value) {
      if (!value.empty()) args.insert(args.end(), {option, value});
    };
    add("--record", o.video);
    add("--audio", o.audio);
    add("--frames", o.frames_dir);
    add("--log", o.log);
    for (const Still& s : o.stills) add("--still", std::to_string(s.seconds) + ":" + s.file);
    for (double t : o.key_at) add("--key-at", std::to_string(t));
    if (o.key_after_line != 0) add("--key-after-line", std::to_string(o.key_after_line));
    if (o.start_time_ns >= 0) {
      const int64_t cs = o.start_time_ns / 10'000'000;
      char clock[64];
      std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%02d", static_cast<int>(cs / 360'000),
                    static_cast<int>(cs / 6'000 % 60), static_cast<int>(cs / 100 % 60), static_cast<int>(cs % 100));
      add("--start-time", clock);
    }
    if (o.width != 0) add("--size", std::to_string(o.width) + "x" + std::to_string(o.height));
    if (o.fps != 0) add("--fps", std::to_string(o.fps));
    if (o.lossless) args.push_back("--lossless");
    if (o.force) args.push_back("--force");
    static std::atomic<int> runs{0};  // two runs at once say different things
    const std::string said = dir_.string() + ".stderr-" + std::to_string(runs++);  // beside the directory
    const pid_t child = ::fork();
    if (child == 0) {
      const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int out = ::open("/dev/null", O_WRONLY);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (in_child) in_child();
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (stderr_text != nullptr) *stderr_text = read_text(said);
    ::unlink(said.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

struct LogFrame {
  uint64_t ns;
  int volume;
};

std::vector<LogFrame> read_log(const std::string& path) {
  std::vector<LogFrame> frames;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto number = [&](const char* key) {
      return std::strtoull(line.c_str() + line.find(key) + std::strlen(key), nullptr, 10);
    };
    frames.push_back({number("\"ns\":"), static_cast<int>(number("\"volume\":"))});
  }
  return frames;
}

struct StreamFacts {
  std::string codec;
  AVRational rate{0, 1}, sar{0, 1};
  int width = 0, height = 0;
  uint64_t packets = 0;
  double duration = 0;  // seconds
};
struct MediaFacts {
  StreamFacts video, audio;
  int sample_rate = 0;
};

MediaFacts probe(const std::string& path) {
  MediaFacts facts;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) {
    ADD_FAILURE() << "libavformat cannot open " << path;
    return facts;
  }
  avformat_find_stream_info(format, nullptr);
  AVPacket* packet = av_packet_alloc();
  std::vector<int64_t> ends(format->nb_streams, 0);
  while (av_read_frame(format, packet) == 0) {
    const AVStream* st = format->streams[packet->stream_index];
    StreamFacts& s = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? facts.video : facts.audio;
    ++s.packets;
    ends[static_cast<size_t>(packet->stream_index)] =
        std::max(ends[static_cast<size_t>(packet->stream_index)], packet->pts + packet->duration);
    av_packet_unref(packet);
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* st = format->streams[i];
    const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    StreamFacts& s = video ? facts.video : facts.audio;
    s.codec = avcodec_get_name(st->codecpar->codec_id);
    s.rate = st->avg_frame_rate;
    s.sar = st->sample_aspect_ratio;
    s.width = st->codecpar->width;
    s.height = st->codecpar->height;
    s.duration = static_cast<double>(ends[i] - std::max<int64_t>(0, st->start_time)) * av_q2d(st->time_base);
    if (!video) facts.sample_rate = st->codecpar->sample_rate;
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return facts;
}

TEST_F(Recording, VideoFilesReadBackWithTheirCodecsRateFramesAndDuration) {
  struct Case {
    std::string file;
    bool lossless;
    int width, height, fps;
    std::string video_codec, audio_codec;
  };
  const Case cases[] = {
      {"show.mp4", false, 360, 200, 0, "h264", "aac"},
      {"show.mkv", true, 720, 400, 5, "ffv1", "flac"},
      {"slow.mkv", false, 1440, 1080, 10, "h264", "flac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RecordOptions o = short_show();
    o.video = at(c.file);
    o.lossless = c.lossless;
    o.width = c.width;
    o.height = c.height;
    o.fps = c.fps;
    o.log = at(c.file + ".jsonl");
    ASSERT_EQ(record(o), 0);
    const std::vector<LogFrame> log = read_log(o.log);
    ASSERT_GT(log.size(), 500u);
    const uint64_t end_ns = log.back().ns;  // the show ends as its last frame is shown
    const double end = static_cast<double>(end_ns) / 1e9;
    EXPECT_EQ(log.size(), vga::frames_presented_by(end_ns));

    const MediaFacts m = probe(o.video);
    EXPECT_EQ(m.video.codec, c.video_codec);
    EXPECT_EQ(m.audio.codec, c.audio_codec);
    EXPECT_EQ(m.video.width, c.width);
    EXPECT_EQ(m.video.height, c.height);
    EXPECT_EQ(av_cmp_q(av_mul_q(m.video.sar, {c.width, c.height}), {4, 3}), 0) << "shown at 4:3";
    EXPECT_EQ(m.sample_rate, 48'000);
    if (c.fps == 0) {
      // MP4 keeps the exact rate; Matroska keeps a frame's duration in whole nanoseconds.
      if (c.file.ends_with(".mp4")) {
        EXPECT_EQ(av_cmp_q(m.video.rate, {28'322'000, 404'100}), 0) << m.video.rate.num << "/" << m.video.rate.den;
      }
      EXPECT_NEAR(av_q2d(m.video.rate), 1 / frame_seconds, 1e-3);
      EXPECT_EQ(m.video.packets, log.size());
    } else {
      EXPECT_EQ(av_cmp_q(m.video.rate, {c.fps, 1}), 0);
      EXPECT_EQ(m.video.packets, static_cast<uint64_t>(std::floor(end * c.fps)) + 1);
    }
    const double period = c.fps == 0 ? frame_seconds : 1.0 / c.fps;
    EXPECT_NEAR(m.video.duration, end, period);
    EXPECT_NEAR(m.audio.duration, end, frame_seconds);
  }
}

// PNG pixels as 0xFFRRGGBB.
std::vector<uint32_t> read_png(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  std::vector<uint32_t> out(rgb.size() / 3);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = 0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  return out;
}

TEST_F(Recording, StillInTheOpeningHoldIsTheWindowsPictureOfThatFrame) {
  constexpr double seconds = 1.5;
  RecordOptions o = short_show();
  o.stills = {{seconds, at("hold.png")}};
  ASSERT_EQ(record(o), 0);

  // The same show, seen by the window's renderer.
  test::EngineSpy engine;
  const test::ShowRun run =
      test::run_show_headless({{100'000'000, KeyPress::with_entry(' ', 0x39)}}, engine, recording_start_of_day_ns());
  const Frame* shown = nullptr;
  for (const Frame& f : run.frames)
    if (f.machine_ns <= static_cast<uint64_t>(seconds * 1e9)) shown = &f;
  ASSERT_NE(shown, nullptr);
  FrameRenderer renderer;
  renderer.render(*shown);
  std::vector<uint32_t> expected = renderer.pixels();

  int w = 0, h = 0;
  const std::vector<uint32_t> still = read_png(at("hold.png"), w, h);
  ASSERT_EQ(w, frame_width);
  ASSERT_EQ(h, frame_height);
  ASSERT_EQ(still.size(), expected.size());
  size_t lit = 0, differ = 0;
  for (size_t i = 0; i < still.size(); ++i) {
    lit += (expected[i] & 0xFFFFFF) != 0;
    differ += still[i] != expected[i];
  }
  EXPECT_GT(lit, still.size() / 20) << "the opening is on the screen, not a black frame";
  EXPECT_EQ(differ, 0u);
}

// Interleaved stereo samples of a 16-bit WAV file.
std::vector<int16_t> read_wav(const std::string& path, int& rate) {
  const std::string bytes = read_text(path);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32(at + 4)) {
    if (bytes.compare(at, 4, "fmt ") == 0) rate = static_cast<int>(u32(at + 12));
    if (bytes.compare(at, 4, "data") == 0) {
      std::vector<int16_t> samples(std::min<size_t>(u32(at + 4), bytes.size() - at - 8) / 2);
      std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
      return samples;
    }
  }
  return {};
}

double rms(const std::vector<int16_t>& s, double from, double to) {
  const size_t a = static_cast<size_t>(from * 48'000) * 2, b = std::min(s.size(), static_cast<size_t>(to * 48'000) * 2);
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

TEST_F(Recording, SoundPlaysWithTheShowAndFallsSilentWhereTheRampEnds) {
  RecordOptions o = short_show();
  o.audio = at("show.wav");
  o.log = at("show.jsonl");
  ASSERT_EQ(record(o), 0);
  const std::vector<LogFrame> log = read_log(o.log);
  int rate = 0;
  const std::vector<int16_t> sound = read_wav(o.audio, rate);
  ASSERT_EQ(rate, 48'000);
  // The track ends when the show does, to the sample.
  const double end = static_cast<double>(log.back().ns) / 1e9;
  EXPECT_EQ(sound.size() / 2, static_cast<size_t>(log.back().ns * 48'000 / 1'000'000'000));

  // The ramp as the frames saw it: the last frame at full volume, the first at the lowest
  // step (the volume reaches 0 only as the music stops, at the very end).
  size_t full = 0, low = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].volume == 64) full = i;
    if (log[i].volume <= 1 && low == 0 && full > 0) low = i;
  }
  ASSERT_GT(full, 0u);
  ASSERT_GT(low, full);
  const double ramp_start = static_cast<double>(log[full].ns) / 1e9, ramp_end = static_cast<double>(log[low].ns) / 1e9;
  ASSERT_GT(end - ramp_end, 0.5);
  const double playing = rms(sound, ramp_start - 0.5, ramp_start);
  EXPECT_GT(rms(sound, 0.5, ramp_start), 1000) << "the music plays";
  EXPECT_GT(playing, 1000) << "until the ramp";
  // Within a frame of the machine time the last step was set, the sound is near silence.
  EXPECT_LT(rms(sound, ramp_end + frame_seconds, end), playing / 40);
}

// Nothing was drawn before the first frame: a still at 0, and the first picture of a video at
// its own rate, are that frame, not a black picture that was never on the screen.
TEST_F(Recording, BeforeTheFirstFrameTheScreenShowsThatFrame) {
  RecordOptions o = short_show();
  const double first_frame = static_cast<double>(vga::presentation_time(0)) / 1e9;
  o.stills = {{0, at("zero.png")}, {first_frame + frame_seconds / 2, at("first.png")}};
  ASSERT_EQ(record(o), 0);
  int w = 0, h = 0;
  const std::vector<uint32_t> zero = read_png(at("zero.png"), w, h);
  const std::vector<uint32_t> first = read_png(at("first.png"), w, h);
  ASSERT_EQ(zero.size(), static_cast<size_t>(frame_width) * frame_height);
  EXPECT_EQ(zero, first);
  const auto lit = std::count_if(zero.begin(), zero.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
  EXPECT_GT(static_cast<size_t>(lit), zero.size() / 20) << "the opening, not a black picture";

  // The same at 60 frames a second: the video's first picture is the show's first frame.
  RecordOptions video = short_show();
  video.video = at("sixty.mkv");
  video.lossless = true;
  video.width = 180;
  video.height = 100;
  video.fps = 60;
  ASSERT_EQ(record(video), 0);
  AVFormatContext* format = nullptr;
  ASSERT_EQ(avformat_open_input(&format, video.video.c_str(), nullptr, nullptr), 0);
  ASSERT_EQ(avformat_find_stream_info(format, nullptr), 0);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  ASSERT_GE(stream, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
  ASSERT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  AVFrame* picture = av_frame_alloc();
  bool decoded = false;
  while (!decoded && av_read_frame(format, packet) == 0) {
    if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) == 0)
      decoded = avcodec_receive_frame(decoder, picture) == 0;
    av_packet_unref(packet);
  }
  ASSERT_TRUE(decoded);
  // Any plane of the lossless picture: a black one is zero (or the codec's black) throughout.
  const uint8_t* row = picture->data[0];
  size_t differing = 0;
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x) differing += row[y * picture->linesize[0] + x] != row[0];
  EXPECT_GT(differing, static_cast<size_t>(picture->width) * picture->height / 20) << "not a black picture";
  av_frame_free(&picture);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
}

// --key-after-line counts the show's own passes: lines 12 and 14 hold the same text, and
// 16 is line 1 again, after the wrap. Each later line ends the show a whole pass later.
TEST_F(Recording, KeyAfterLineCountsTheShowsPasses) {
  std::vector<uint64_t> ends;
  for (const int line : {12, 13, 14, 15, 16}) {
    RecordOptions o;
    o.key_after_line = line;
    o.log = at("line-" + std::to_string(line) + ".jsonl");
    ASSERT_EQ(record(o), 0) << line;
    ends.push_back(read_log(o.log).back().ns);
  }
  for (size_t i = 1; i < ends.size(); ++i) {
    // A pass: a hold of one to two seconds between two quick fades.
    EXPECT_GT(ends[i], ends[i - 1] + 1'000'000'000) << "line " << 12 + i;
    EXPECT_LT(ends[i], ends[i - 1] + 2'500'000'000) << "line " << 12 + i;
  }
}

// The opening begins its hold at once: started as the DOS clock turns a second, it holds
// its full two seconds; started at another moment, what is left of the second is lost.
TEST_F(Recording, TheStartTimeSetsHowLongTheOpeningHolds) {
  struct Case {
    int64_t start_time_ns;  // -1: the default
    double low, high;       // seconds the opening's palette stays as it came
  };
  constexpr int64_t noon = 12LL * 3600 * 1'000'000'000;
  for (const Case c :
       {Case{-1, 1.95, 2.05}, Case{noon + 500'000'000, 1.40, 1.60}, Case{noon - 20'000'000, 0.95, 1.10}}) {
    SCOPED_TRACE(c.start_time_ns);
    RecordOptions o = short_show();
    o.start_time_ns = c.start_time_ns;
    o.log = at("opening.jsonl");
    o.force = true;
    ASSERT_EQ(record(o), 0);
    std::ifstream in(o.log);
    std::string line, first_palette;
    double held = 0;
    while (std::getline(in, line)) {
      const std::string palette =
          line.substr(line.find("\"palette\""), line.find("\"volume\"") - line.find("\"palette\""));
      if (first_palette.empty()) first_palette = palette;
      if (palette != first_palette) {
        held = static_cast<double>(std::strtoull(line.c_str() + line.find("\"ns\":") + 5, nullptr, 10)) / 1e9;
        break;
      }
    }
    EXPECT_GT(held, c.low);
    EXPECT_LT(held, c.high);
  }
}

TEST_F(Recording, SameArgumentsGiveTheSameFrameLog) {
  RecordOptions o;
  o.key_after_line = 2;
  o.log = at("one.jsonl");
  ASSERT_EQ(record(o), 0);
  o.log = at("two.jsonl");
  ASSERT_EQ(record(o), 0);
  const std::string one = read_text(at("one.jsonl"));
  EXPECT_GT(one.size(), 10'000u);
  EXPECT_EQ(one, read_text(at("two.jsonl")));
}

TEST_F(Recording, RefusalsSayWhyInOneLineAndLeaveNothingBehind) {
  { std::ofstream(at("kept.mp4")) << "mine"; }
  struct Case {
    std::string name;
    RecordOptions options;
    std::string says;
  };
  std::vector<Case> cases;
  auto add = [&](const std::string& name, const std::function<void(RecordOptions&)>& set, const std::string& says) {
    RecordOptions o = short_show();
    o.log = at("log.jsonl");  // a second output, which must vanish with the failed one
    set(o);
    cases.push_back({name, o, says});
  };
  add(
      "existing file", [&](RecordOptions& o) { o.video = at("kept.mp4"); }, "exists (--force overwrites it)");
  add(
      "unwritable place", [&](RecordOptions& o) { o.video = at("no/such/dir/x.mp4"); }, "cannot write");
  add(
      "unknown container", [&](RecordOptions& o) { o.video = at("x.avi"); }, "must be .mp4, .mkv or .webm");
  add(
      "sound container", [&](RecordOptions& o) { o.audio = at("x.mp3"); }, "must be .wav or .flac");
  add(
      "frames with an unwritable log",
      [&](RecordOptions& o) {
        o.frames_dir = at("frames");
        o.log = at("no/such/dir/x.jsonl");
      },
      "cannot write");
  add(
      "still past the end",
      [&](RecordOptions& o) {
        o.stills = {{600, at("late.png")}};
      },
      "the show ends at");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string said;
    EXPECT_EQ(record(c.options, &said), 1);
    EXPECT_EQ(said.rfind("kelp-intro: ", 0), 0u) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(listing(), std::vector<std::string>{"kept.mp4"});
  }
  EXPECT_EQ(read_text(at("kept.mp4")), "mine");

  // With --force the file is replaced, whole.
  RecordOptions o = short_show();
  o.video = at("kept.mp4");
  o.width = 180;
  o.height = 100;
  o.force = true;
  ASSERT_EQ(record(o), 0);
  EXPECT_EQ(probe(o.video).video.codec, "h264");
}

// --force replaces regular files only: a device, a FIFO or a link, dangling or not, is
// refused either way and left as it was.
TEST_F(Recording, WhatIsNotARegularFileIsNeverReplaced) {
  ASSERT_EQ(::mkfifo(at("f.mp4").c_str(), 0644), 0);
  fs::create_symlink("missing", at("x.jsonl"));
  { std::ofstream(at("kept.wav")) << "mine"; }
  fs::create_symlink("kept.wav", at("link.wav"));
  std::vector<std::pair<std::string, std::function<void(RecordOptions&)>>> cases = {
      {"a FIFO", [&](RecordOptions& o) { o.video = at("f.mp4"); }},
      {"a symbolic link", [&](RecordOptions& o) { o.log = at("x.jsonl"); }},
      {"a symbolic link", [&](RecordOptions& o) { o.audio = at("link.wav"); }},
  };
  if (::geteuid() == 0) {  // only root makes device nodes
    ASSERT_EQ(::mknod(at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    cases.push_back({"a device", [&](RecordOptions& o) { o.log = at("null"); }});
  }
  const std::vector<std::string> before = listing();
  for (const auto& [kind, set] : cases) {
    for (bool force : {false, true}) {
      SCOPED_TRACE(kind + (force ? " with --force" : ""));
      RecordOptions o = short_show();
      set(o);
      o.force = force;
      std::string said;
      EXPECT_EQ(record(o, &said), 1);
      EXPECT_NE(said.find("it is " + kind + ", not a regular file"), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_EQ(listing(), before);
    }
  }
  EXPECT_TRUE(fs::is_fifo(at("f.mp4")));
  EXPECT_EQ(fs::read_symlink(at("x.jsonl")), "missing");
  EXPECT_EQ(read_text(at("kept.wav")), "mine");
  if (::geteuid() == 0) {
    EXPECT_TRUE(fs::is_character_file(at("null")));
  }
}

// Two runs writing one file: the one that ends second fails in one line instead of
// overwriting what the first wrote.
TEST_F(Recording, TwoRunsToOneFileTheSecondToEndFails) {
  RecordOptions slow;
  slow.key_at = {1200};  // a long show, still running when the quick one ends
  slow.log = at("show.jsonl");
  std::string slow_said;
  int slow_code = -1;
  std::thread slow_run([&] { slow_code = record(slow, &slow_said); });
  // Once the slow run has made its part, the name is free and the quick run starts.
  const auto slow_started = [&] {
    for (const std::string& name : listing())
      if (name.rfind(".show.jsonl.part-", 0) == 0) return true;
    return false;
  };
  while (!slow_started()) std::this_thread::yield();
  RecordOptions quick = short_show();
  quick.log = at("show.jsonl");
  EXPECT_EQ(record(quick), 0);
  const std::string first = read_text(at("show.jsonl"));
  slow_run.join();
  EXPECT_EQ(slow_code, 1);
  EXPECT_EQ(slow_said, "kelp-intro: " + at("show.jsonl") + " exists (--force overwrites it)\n");
  EXPECT_EQ(read_text(at("show.jsonl")), first);
  EXPECT_EQ(listing(), std::vector<std::string>{"show.jsonl"});
}

// The frames' folder holds exactly one run's frames: a later, shorter run with --force
// leaves none of the earlier one's, and a failed run leaves no folder.
TEST_F(Recording, TheFramesFolderHoldsExactlyThisRunsFrames) {
  const auto frames_in = [&](const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(at(dir))) names.push_back(e.path().filename().string());
    return names.size();
  };
  // An earlier, longer run's folder.
  fs::create_directory(at("frames"));
  const size_t first = 2000;
  for (uint64_t n = 0; n < first; ++n) std::ofstream(at("frames/" + record::frame_png_name(n))) << "old";
  RecordOptions shorter = short_show();
  shorter.frames_dir = at("frames");
  shorter.log = at("shorter.jsonl");
  std::string said;
  EXPECT_EQ(record(shorter, &said), 1);
  EXPECT_NE(said.find("exists (--force overwrites it)"), std::string::npos) << said;
  EXPECT_EQ(frames_in("frames"), first);
  shorter.force = true;
  ASSERT_EQ(record(shorter), 0);
  EXPECT_EQ(frames_in("frames"), read_log(shorter.log).size());
  EXPECT_LT(frames_in("frames"), first);
  EXPECT_EQ(listing(), (std::vector<std::string>{"frames", "shorter.jsonl"}));

  // A disk that fills at the first picture: no folder made, none left half full.
  fs::remove_all(at("frames"));
  fs::remove(at("shorter.jsonl"));
  RecordOptions full = short_show();
  full.frames_dir = at("frames");
  EXPECT_EQ(record(full, &said,
                   [] {
                     std::signal(SIGXFSZ, SIG_IGN);
                     rlimit small{1024, 1024};
                     setrlimit(RLIMIT_FSIZE, &small);
                   }),
            1);
  EXPECT_TRUE(listing().empty());
}

TEST_F(Recording, AFullDiskFailsTheRecordingAndRemovesItsFiles) {
  // A file size limit makes writes fail past 100 KB, as a full disk does.
  RecordOptions o = short_show();
  o.audio = at("show.wav");  // 1.6 MB of sound
  std::string said;
  const int code = record(o, &said, [] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small{100 * 1024, 100 * 1024};
    setrlimit(RLIMIT_FSIZE, &small);
  });
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("show.wav"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(listing().empty());
}

TEST_F(Recording, AnInterruptedRecordingRemovesItsFiles) {
  RecordOptions o = short_show();
  o.video = at("show.mkv");
  o.log = at("show.jsonl");
  std::string said;
  const int code = record(o, &said, [] { raise_blocked(SIGTERM); });
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("interrupted"), std::string::npos) << said;
  EXPECT_TRUE(listing().empty());
}

// An interruption ends the run at once, in the first, unrecorded run too (the one that
// measures the show for stills), with the same message; even with a key a day away.
TEST_F(Recording, AnInterruptionEndsEitherRunAtOnce) {
  for (bool with_still : {false, true}) {
    SCOPED_TRACE(with_still ? "during the first run" : "during the recorded run");
    RecordOptions o;
    o.key_at = {86'400};
    o.log = at("day.jsonl");
    if (with_still) o.stills = {{1, at("one.png")}};
    std::string said;
    const int code = record(o, &said, [] {
      raise_blocked(SIGINT);
      ::alarm(30);  // a run to the key would take minutes: ended by SIGALRM, not 1
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(said, "kelp-intro: interrupted; nothing was written\n");
    EXPECT_TRUE(listing().empty());
  }
}

TEST_F(Recording, WithoutMusicTheVideoGetsASilentTrackAndAWarning) {
  RecordOptions o = short_show();
  o.audio = at("quiet.wav");
  std::string said;
  const int code = record_with(KELP_PROGRAM_FILE, o, &said);  // the program without its module
  ASSERT_EQ(code, 0);
  EXPECT_NE(said.find("warning"), std::string::npos) << said;
  int rate = 0;
  const std::vector<int16_t> sound = read_wav(o.audio, rate);
  ASSERT_GT(sound.size(), 48'000u);
  EXPECT_TRUE(std::all_of(sound.begin(), sound.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace kelp
