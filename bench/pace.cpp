// SPDX-License-Identifier: MIT
// The real-time pace of the machine running the show: frames a second against the host's
// clock over a span of the credit cycle.
//   kelp_pace SECONDS

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "console/machine.h"
#include "display/cell_look.h"
#include "music/music_engine.h"
#include "show/program.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames that look different are the ones the machine holds to the host's clock; the
// others may be published ahead of it, unseen. The pace is that of the former.
class PaceSink final : public kelp::FrameSink {
 public:
  void on_frame(const kelp::Frame& frame) override {
    std::lock_guard lock(mutex);
    if (have_ && kelp::looks_same(frame, last_)) return;
    last_ = frame;
    const Clock::time_point now = Clock::now();
    if (!have_) {
      first_number = frame.number;
      first_at = now;
    }
    have_ = true;
    last_number = frame.number;
    last_at = now;
  }
  // As the presenters answer: the machine sleeps to these frames only.
  bool differs(const kelp::Frame& frame) override {
    std::lock_guard lock(mutex);
    return !have_ || !kelp::looks_same(frame, last_);
  }

  std::mutex mutex;
  uint64_t first_number = 0, last_number = 0;
  Clock::time_point first_at, last_at;

 private:
  kelp::Frame last_;
  bool have_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: kelp_pace SECONDS\n");
    return 2;
  }
  PaceSink sink;
  kelp::MachineConfig config;
  config.clock = kelp::ClockMode::real_time;
  config.sink = &sink;
  kelp::Machine machine(std::move(config));
  kelp::NoCardEngine engine;
  std::thread show([&] { kelp::run_program(machine, engine); });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  uint64_t frames = 0;
  double span = 0;
  {
    // Taken before the quit, which runs the rest of the show unseen at full speed.
    std::lock_guard lock(sink.mutex);
    frames = sink.last_number - sink.first_number;
    span = std::chrono::duration<double>(sink.last_at - sink.first_at).count();
  }
  machine.request_quit();
  show.join();
  const double pace = static_cast<double>(frames) / span;
  const double vga_hz = 70.086;
  std::printf("pace     %.3f frames a second over %.1f s (VGA %.3f: %+.3f%%)\n", pace, span, vga_hz,
              100 * (pace - vga_hz) / vga_hz);
  return 0;
}
