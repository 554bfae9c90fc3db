// SPDX-License-Identifier: MIT
// Where the real-time machine sleeps, told by a host clock that only records: once a frame
// while a fade changes the picture, once a tick while the program watches the keyboard, not
// for a clock it only reads nor for a frame that looks the same; before what is heard; and a
// key cuts a sleep short and is taken in at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/console_services.h"
#include "console/dos_clock.h"
#include "console/machine.h"
#include "console/vga_timing.h"
#include "music/music_engine.h"
#include "palette/palette.h"
#include "present/latest_frame.h"
#include "show/program.h"
#include "show/show.h"
#include "tests/support/machine_fixture.h"

namespace kelp {
namespace {

// Host time stands still but for sleeps, which reach their deadline at once unless the
// hook, run inside the sleep, wakes the sleeper earlier.
class RecordingHostClock final : public HostClock {
 public:
  uint64_t now_ns() override { return now; }
  void sleep_until(uint64_t deadline_ns) override {
    sleeps.push_back(deadline_ns);
    if (during_sleep) during_sleep(deadline_ns);
    if (!woken_) now = std::max(now, deadline_ns);
    woken_ = false;
  }
  void wake() override { woken_ = true; }

  uint64_t now = 0;
  std::vector<uint64_t> sleeps;  // deadlines, which are machine times: both clocks start at 0
  std::function<void(uint64_t deadline)> during_sleep;

 private:
  bool woken_ = false;
};

struct RealTimeMachine {
  RecordingHostClock host;
  LatestFrame frames;
  Machine machine{[this] {
    MachineConfig c = test::free_config();
    c.clock = ClockMode::real_time;
    c.host_clock = &host;
    c.sink = &frames;
    return c;
  }()};
};

uint64_t tick_start_before(uint64_t machine_ns) {
  const auto start = static_cast<uint64_t>(test::ten_o_clock_ns);
  return dos_clock::tick_time(dos_clock::absolute_ticks(start + machine_ns)) - start;
}

uint64_t presentation_before(uint64_t machine_ns) {
  return vga::presentation_time(vga::frames_presented_by(machine_ns) - 1);
}

// A moment seen is slept to right after it: within one of the program's steps.
constexpr uint64_t step_ns = 50'000;

// The hold reads the clock and shows nothing new: it runs ahead without a sleep, and the
// machine first sleeps where something is seen again.
TEST(MachineSleep, AHoldThatOnlyReadsTheClockSleepsNowhere) {
  RealTimeMachine rt;
  size_t before = 0, after = 0;
  uint64_t from = 0, to = 0;
  rt.machine.run([&] {
    rt.machine.screen().cursor().hidden = true;  // else its blink is seen every 8 frames
    rt.machine.advance(20'000'000);              // past the first frame, which is seen
    before = rt.host.sleeps.size();
    from = rt.machine.now_ns();
    hold_two_seconds();
    to = rt.machine.now_ns();
    after = rt.host.sleeps.size();
    set_dac_color(7, 0, 0, 0);
    wait_vertical_retrace();
  });
  EXPECT_GT(to - from, 900'000'000u);  // the seconds are whole: one to two of them
  EXPECT_EQ(after, before);
  // The changed colour is the next moment seen, slept to when its frame is presented.
  ASSERT_GT(rt.host.sleeps.size(), after);
  const uint64_t next = rt.host.sleeps[after];
  EXPECT_GT(next, to);
  EXPECT_LT(next - presentation_before(next), step_ns);
}

TEST(MachineSleep, AFadeSleepsOnceAFrame) {
  RealTimeMachine rt;
  size_t before = 0, after = 0;
  rt.machine.run([&] {
    rt.machine.screen().cursor().hidden = true;
    wait_vertical_retrace();
    before = rt.host.sleeps.size();
    fade_out_palette(0);  // 64 frames, the last of which finds nothing left to darken
    after = rt.host.sleeps.size();
  });
  const std::vector<uint64_t> held(rt.host.sleeps.begin() + static_cast<long>(before),
                                   rt.host.sleeps.begin() + static_cast<long>(after));
  ASSERT_EQ(held.size(), 63u);
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_LT(held[i] - presentation_before(held[i]), step_ns) << "sleep " << i << " is not at a frame";
    if (i > 0) {
      EXPECT_EQ(vga::frames_presented_by(held[i]), vga::frames_presented_by(held[i - 1]) + 1);
    }
  }
}

TEST(MachineSleep, AKeyCutsASleepShortAndIsTakenInAtOnce) {
  RealTimeMachine rt;
  uint64_t cut_short = 0, pause_ended = 0;
  std::vector<uint64_t> keys_at_sleep;
  rt.host.during_sleep = [&](uint64_t deadline) {
    keys_at_sleep.push_back(rt.machine.keys_gone_down());
    if (rt.host.sleeps.size() == 5) {
      cut_short = deadline;
      rt.host.now = deadline - 30'000'000;  // well before the tick the machine sleeps to
      rt.machine.post_key(KeyPress::with_entry('k', 0x25));
    }
  };
  rt.machine.run([&] {
    sleep_seconds(2);
    pause_ended = rt.machine.now_ns();
  });
  ASSERT_GE(rt.host.sleeps.size(), 6u);
  // The key was in before the machine went back to sleep, to the same moment as before,
  // and the pause it cut short ended there.
  EXPECT_EQ(rt.host.sleeps[5], cut_short);
  EXPECT_EQ(keys_at_sleep[4], 0u);
  EXPECT_EQ(keys_at_sleep[5], 1u);
  EXPECT_LT(pause_ended - cut_short, step_ns);
  EXPECT_EQ(rt.machine.keyboard().size(), 1);
}

// A key that comes while the machine has run ahead through a hold is in the buffer when the
// program looks, as it would be had the machine kept to the host all along.
TEST(MachineSleep, AKeyThatComesWhileAHoldRunsAheadIsThereWhenTheProgramLooks) {
  RealTimeMachine rt;
  uint64_t slept_to = 0;
  rt.host.during_sleep = [&](uint64_t deadline) {
    if (slept_to == 0 && deadline > 500'000'000) {  // past the first frame: the look's sleep
      slept_to = deadline;
      rt.host.now = deadline / 2;
      rt.machine.post_key(KeyPress::with_entry('k', 0x25));
    }
  };
  uint64_t looked_at = 0;
  std::string key;
  rt.machine.run([&] {
    rt.machine.screen().cursor().hidden = true;
    hold_two_seconds();
    looked_at = rt.machine.now_ns();
    key = console_poll_key();
  });
  EXPECT_EQ(key, "k");
  EXPECT_GE(slept_to, looked_at);  // the look waited for the host
}

TEST(MachineSleep, AQuitDuringASleepRunsTheRestUnseen) {
  RealTimeMachine rt;
  rt.host.during_sleep = [&](uint64_t) {
    if (rt.host.sleeps.size() == 3) rt.machine.request_quit();
  };
  rt.machine.run([&] { sleep_seconds(2); });
  EXPECT_EQ(rt.host.sleeps.size(), 3u);
  EXPECT_EQ(rt.machine.clock_mode(), ClockMode::free_running);
}

// A pause from the presenter during the closing pause: the machine stands still while the
// host's clock runs on for five seconds, then goes on where it stopped, neither jumping ahead
// over the paused time nor counting it as ticks of the pause.
TEST(MachineSleep, APausedMachineStandsStillAndGoesOnWhereItStopped) {
  RealTimeMachine rt;
  uint64_t paused_at = 0;
  size_t sleeps_paused = 0;
  rt.host.during_sleep = [&](uint64_t) {
    if (rt.host.sleeps.size() == 5) {
      paused_at = rt.host.now;
      rt.machine.set_paused(true);
    } else if (paused_at != 0 && rt.host.now - paused_at >= 5'000'000'000 && sleeps_paused == 0) {
      sleeps_paused = rt.host.sleeps.size() - 5;
      rt.machine.set_paused(false);
    }
  };
  uint64_t from = 0, to = 0;
  rt.machine.run([&] {
    rt.machine.screen().cursor().hidden = true;
    from = rt.machine.now_ns();
    sleep_seconds(2);
    to = rt.machine.now_ns();
  });
  EXPECT_GE(sleeps_paused, 5u);  // a sleep a second at most while paused
  const uint64_t ticks =
      dos_clock::absolute_ticks(test::ten_o_clock_ns + to) - dos_clock::absolute_ticks(test::ten_o_clock_ns + from);
  EXPECT_EQ(ticks, 36u);  // still two seconds of the machine's ticks
  EXPECT_LT(to - from, 2'200'000'000u);
  EXPECT_GE(rt.host.now, to + 5'000'000'000u);  // the host's clock ran on through the pause
  EXPECT_EQ(rt.machine.keys_gone_down(), 0u);   // a pause is no key for the show
}

// Closing the window while paused ends the show at once: the quit is not held by the pause.
TEST(MachineSleep, AQuitWhilePausedEndsTheShow) {
  RealTimeMachine rt;
  rt.host.during_sleep = [&](uint64_t) {
    if (rt.host.sleeps.size() == 3) rt.machine.set_paused(true);
    if (rt.host.sleeps.size() == 6) rt.machine.request_quit();
  };
  rt.machine.run([&] { sleep_seconds(2); });
  EXPECT_EQ(rt.host.sleeps.size(), 6u);
  EXPECT_EQ(rt.machine.clock_mode(), ClockMode::free_running);
}

// What the engine does is heard: a volume step after a stretch run ahead waits for the host.
TEST(MachineSleep, TheMusicEnginesCallsWaitForTheHost) {
  struct HostTimeEngine final : MusicEngine {
    explicit HostTimeEngine(RecordingHostClock& h) : host(h) {}
    DriverLoad load_driver(const std::string&, int32_t, DriverSettings asked) override { return {0, asked}; }
    ModuleLoad load_module(int16_t, int32_t) override { return {0}; }
    int32_t start_output(int16_t, int16_t) override { return 22'222; }
    void start_music() override {}
    int16_t set_volume(int16_t v) override {
      heard_at.push_back(host.now);
      return v;
    }
    void stop_music() override {}
    void stop_output() override {}
    void unload_module() override {}
    void free_driver() override {}
    RecordingHostClock& host;
    std::vector<uint64_t> heard_at;
  };
  RealTimeMachine rt;
  HostTimeEngine engine(rt.host);
  install_music_engine(&engine);
  uint64_t asked_at = 0;
  rt.machine.run([&] {
    rt.machine.screen().cursor().hidden = true;
    hold_two_seconds();
    asked_at = rt.machine.now_ns();
    int16_t volume = 40;
    engine_set_volume(volume);
  });
  install_music_engine(nullptr);
  ASSERT_EQ(engine.heard_at.size(), 1u);
  EXPECT_GE(engine.heard_at[0], asked_at);
}

// The pause before the last fade watches the keyboard: once a tick, no more.
TEST(MachineSleep, APauseThatWatchesKeysSleepsOnceATick) {
  RealTimeMachine rt;
  size_t before = 0, after = 0;
  uint64_t from = 0, to = 0;
  rt.machine.run([&] {
    rt.machine.screen().cursor().hidden = true;
    rt.machine.advance(20'000'000);
    before = rt.host.sleeps.size();
    from = rt.machine.now_ns();
    sleep_seconds(2);
    to = rt.machine.now_ns();
    after = rt.host.sleeps.size();
  });
  const uint64_t ticks =
      dos_clock::absolute_ticks(test::ten_o_clock_ns + to) - dos_clock::absolute_ticks(test::ten_o_clock_ns + from);
  EXPECT_EQ(ticks, 36u);  // two seconds of ticks, as the pause counts them
  ASSERT_EQ(after - before, ticks);
  for (size_t i = before; i < after; ++i) {
    EXPECT_LT(rt.host.sleeps[i] - tick_start_before(rt.host.sleeps[i]), step_ns)
        << "sleep " << i << " is not at a tick";
  }
}

// The whole show, silent, with Space pressed at 15 s, on `host` when in real time.
void run_whole_show(ClockMode mode, HostClock& host, FrameSink& sink) {
  MachineConfig c = test::free_config();
  c.clock = mode;
  c.host_clock = &host;
  c.sink = &sink;
  c.keys = {{15'000'000'000, KeyPress::with_entry(' ', 0x39)}};
  Machine m(std::move(c));
  NoCardEngine engine;
  run_program(m, engine);
}

// Sleeping changes nothing the program sees: the frames of the show in real time, with a
// host that is never late, are those of the free-running show.
TEST(MachineSleep, RealTimeShowsTheFramesOfTheFreeRunningShow) {
  struct Keep final : FrameSink {
    void on_frame(const Frame& f) override { frames.push_back(f); }
    std::vector<Frame> frames;
  };
  std::vector<Frame> shown[2];
  RecordingHostClock host;
  for (const ClockMode mode : {ClockMode::free_running, ClockMode::real_time}) {
    Keep keep;
    run_whole_show(mode, host, keep);
    shown[mode == ClockMode::real_time] = std::move(keep.frames);
  }
  // Real time shows the screen as the shell left it at once, before the first boundary.
  ASSERT_EQ(shown[1].size(), shown[0].size() + 1);
  EXPECT_EQ(shown[1][0].machine_ns, 0u);
  for (size_t i = 0; i < shown[0].size(); ++i) {
    ASSERT_EQ(shown[0][i].number, shown[1][i + 1].number);
    ASSERT_EQ(shown[0][i].machine_ns, shown[1][i + 1].machine_ns);
    ASSERT_EQ(shown[0][i].text, shown[1][i + 1].text);
    ASSERT_EQ(shown[0][i].dac, shown[1][i + 1].dac);
  }
  // A sink that keeps every frame makes every frame a moment seen.
  EXPECT_GE(host.sleeps.size(), shown[1].size());
}

// However far the machine runs ahead unseen, a frame that looks different is handed on only
// once the host has reached its time, and the frames handed on are those of the free-running
// show that look different.
TEST(MachineSleep, RealTimeHandsOnNoChangedFrameBeforeItsTime) {
  struct Changes final : FrameSink {
    explicit Changes(RecordingHostClock* h) : host(h) {}
    void on_frame(const Frame& f) override {
      if (latest.differs(f)) shown.push_back({f, host != nullptr ? host->now : 0});
      latest.on_frame(f);
    }
    bool differs(const Frame& f) override { return latest.differs(f); }
    RecordingHostClock* host;
    LatestFrame latest;
    std::vector<std::pair<Frame, uint64_t>> shown;
  };
  RecordingHostClock host;
  std::vector<std::pair<Frame, uint64_t>> shown[2];
  for (const ClockMode mode : {ClockMode::free_running, ClockMode::real_time}) {
    Changes changes(mode == ClockMode::real_time ? &host : nullptr);
    run_whole_show(mode, host, changes);
    shown[mode == ClockMode::real_time] = std::move(changes.shown);
  }
  ASSERT_EQ(shown[1].size(), shown[0].size() + 1);  // and the shell's screen at once
  const uint64_t slack = MachineConfig{}.realtime_slack_ns;
  for (size_t i = 0; i < shown[0].size(); ++i) {
    const Frame& f = shown[1][i + 1].first;
    ASSERT_EQ(shown[0][i].first.machine_ns, f.machine_ns);
    ASSERT_EQ(shown[0][i].first.text, f.text);
    ASSERT_EQ(shown[0][i].first.dac, f.dac);
    ASSERT_GE(shown[1][i + 1].second + slack, f.machine_ns) << "frame " << f.number << " was shown early";
  }
}

}  // namespace
}  // namespace kelp
