// SPDX-License-Identifier: MIT
// The recorder's entry: plans the outputs from the options, runs the show once free
// running (twice when the length must be known first) and reports what was written.

#include "app/recording.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>

#include "app/media_plugin_loader.h"
#include "app/own_executable.h"
#include "console/dos_clock.h"
#include "console/machine.h"
#include "music/machine_time_engine.h"
#include "present/record/progress.h"
#include "present/record/recorder.h"
#include "show/program.h"
#include "show/show_state.h"

namespace kelp {

namespace {

KeyPress space() { return KeyPress::with_entry(' ', 0x39); }

// Set by SIGINT, SIGTERM or SIGHUP: the recording is abandoned and its files removed.
volatile std::sig_atomic_t interrupted = 0;
constexpr char interrupted_message[] = "interrupted; nothing was written";
extern "C" void on_interrupt(int) { interrupted = 1; }

// Catches the signals that would otherwise kill the process with its temporary files.
class InterruptGuard {
 public:
  InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigset_t set;
    sigemptyset(&set);
    for (size_t i = 0; i < std::size(signals_); ++i) {
      sigaction(signals_[i], &action, &old_[i]);
      sigaddset(&set, signals_[i]);
    }
    sigprocmask(SIG_UNBLOCK, &set, nullptr);  // one held back until now arrives at once
  }
  ~InterruptGuard() {
    for (size_t i = 0; i < std::size(signals_); ++i) sigaction(signals_[i], &old_[i], nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  static constexpr int signals_[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction old_[3]{};
};

// Presses a key the first time the credit cycle's pass `pass` (16: line 1 again, after
// the wrap) is lit, then passes every frame on. The pass is the show's own: its line
// number and fade level, read on the show's thread, which brings the frames.
class KeyDuringPass final : public FrameSink {
 public:
  KeyDuringPass(int pass, record::Progress* progress) : pass_(pass), progress_(progress) {}
  void connect(MachineDoor* door, record::Recorder* next) {
    door_ = door;
    next_ = next;
  }
  void on_frame(const Frame& f) override {
    if (interrupted != 0) {
      // The rest of the show runs unseen at once, as when a presenter is closed.
      if (next_ != nullptr) next_->cancel(interrupted_message);
      if (!door_->quit_requested()) door_->request_quit();
    }
    if (current_line != last_line_) {  // a pass lasts seconds: none goes by between frames
      last_line_ = current_line;
      if (current_line != 0) ++passes_;
    }
    if (pass_ > 0 && !pressed_ && passes_ == pass_ && credit_fade_level != 0) {
      door_->post_key(space());
      pressed_ = true;
    }
    ++frames_;
    if (next_ != nullptr) next_->on_frame(f);
    if (progress_ != nullptr) progress_->update(f.machine_ns, frames_);
  }
  uint64_t frames() const { return frames_; }

 private:
  int pass_;
  record::Progress* progress_;
  MachineDoor* door_ = nullptr;
  record::Recorder* next_ = nullptr;
  int16_t last_line_ = 0;
  int passes_ = 0;
  bool pressed_ = false;
  uint64_t frames_ = 0;
};

struct Run {
  int code = 1;
  uint64_t end_ns = 0;
  uint64_t frames = 0;
  bool music = false;
};

// One whole show on the free-running clock. With a plan, its outputs are written and
// committed (or all discarded on failure, with `error` set).
Run run_free_running(const RecordOptions& o, SoundMode sound, const std::string& program,
                     const record::RecorderPlan* plan, record::Progress* progress, std::vector<std::string>& written,
                     std::string& error) {
  MachineConfig config;
  config.clock = ClockMode::free_running;
  config.start_of_day_ns = recording_start_of_day_ns(o.start_time_ns >= 0 ? o.start_time_ns : default_start_time_ns);
  config.program_path = program;
  for (double s : o.key_at) config.keys.push_back({static_cast<uint64_t>(std::llround(s * 1e9)), space()});
  KeyDuringPass watch(o.key_at.empty() ? (o.key_after_line == 0 ? 3 : o.key_after_line) : 0, progress);
  config.sink = &watch;
  Machine machine(std::move(config));
  const bool sound_wanted = plan != nullptr && (!plan->video.empty() || !plan->audio.empty());
  MachineTimeEngine engine(sound, sound_wanted, [&machine] { return machine.now_ns(); });
  std::unique_ptr<record::Recorder> recorder;
  if (plan != nullptr) {
    recorder = std::make_unique<record::Recorder>(engine);
    if (!recorder->open(*plan, error)) return {};
  }
  watch.connect(&machine, recorder.get());
  Run run;
  run.code = run_program(machine, engine);
  run.end_ns = machine.now_ns();
  run.frames = watch.frames();
  run.music = engine.music_started();
  if (progress != nullptr) progress->clear();
  if (sound_wanted && !run.music)
    std::fputs("kelp-intro: warning: the program's file holds no music it can play; the sound is silent\n", stderr);
  if (recorder) {
    if (recorder->finish(run.end_ns, error))
      written = recorder->written();
    else
      run.code = 1;
  }
  return run;
}

std::string seconds_text(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ns) / 1e9);
  return text;
}

int failed(const std::string& error) {
  std::fprintf(stderr, "kelp-intro: %s\n", error.c_str());
  return 1;
}

}  // namespace

int64_t recording_start_of_day_ns(int64_t start_time_ns) {
  const auto hundredths = static_cast<uint64_t>(start_time_ns / 10'000'000);
  return static_cast<int64_t>(dos_clock::tick_time(dos_clock::first_tick_reading(hundredths)));
}

int run_recording(const RecordOptions& o, SoundMode sound) {
  const std::string program = own_executable_path();
  record::RecorderPlan plan;
  plan.video = o.video;
  plan.video_settings.width = o.width == 0 ? frame_width : o.width;
  plan.video_settings.height = o.height == 0 ? frame_height : o.height;
  plan.video_settings.lossless = o.lossless;
  plan.video_settings.sample_rate = MachineTimeEngine::rate;
  if (o.fps > 0) {
    plan.video_settings.rate_num = o.fps;
    plan.video_settings.rate_den = 1;
  } else {  // the dot clock over the dots of a frame
    plan.video_settings.rate_num = static_cast<int>(vga::dot_clock_hz / 100);
    plan.video_settings.rate_den = static_cast<int>(vga::dots_per_frame / 100);
  }
  plan.fps = o.fps;
  plan.audio = o.audio;
  for (const Still& s : o.stills) plan.stills.push_back({static_cast<uint64_t>(std::llround(s.seconds * 1e9)), s.file});
  plan.frames_dir = o.frames_dir;
  plan.log = o.log;
  plan.force = o.force;
  std::string error;

  // FFmpeg's libraries are loaded only now, and only for the files that need them.
  if (!record::check_containers(plan, error)) return failed(error);
  if (!plan.video.empty() || !plan.audio.empty()) {
    plan.media = media_plugin(error);
    if (plan.media == nullptr) return failed("recording needs FFmpeg's libraries: " + error);
  }

  const auto started = std::chrono::steady_clock::now();  // the summary's speed counts every run
  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  const InterruptGuard guard;  // from the first run on, which may be a long one
  std::vector<std::string> written;
  uint64_t total_ns = 0;
  if (terminal || !plan.stills.empty()) {
    // A quick unrecorded run gives the show's length: the bar's 100 %, and stills past
    // the end refused before anything is written.
    total_ns = run_free_running(o, sound, program, nullptr, nullptr, written, error).end_ns;
    if (interrupted != 0) return failed(interrupted_message);
    for (const record::StillPlan& s : plan.stills)
      if (s.at_ns > total_ns)
        return failed(s.file + ": the show ends at " + seconds_text(total_ns) + " s, before that time");
  }
  record::Progress progress(terminal, total_ns);
  const Run run = run_free_running(o, sound, program, &plan, &progress, written, error);
  if (!error.empty()) return failed(error);
  if (run.code != 0) return failed("the show ended with exit code " + std::to_string(run.code));

  const double seconds = static_cast<double>(run.end_ns) / 1e9;
  const double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string list;
  for (const std::string& w : written) list += (list.empty() ? "" : ", ") + w;
  std::fprintf(stderr, "kelp-intro: recorded %llu frames, %.2f s of the show in %.2f s (%.1fx real time): %s\n",
               static_cast<unsigned long long>(run.frames), seconds, host, seconds / std::max(host, 1e-6),
               list.c_str());
  return 0;
}

}  // namespace kelp
