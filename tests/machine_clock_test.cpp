// SPDX-License-Identifier: MIT
// The machine clock: frames, retrace timing, real time and free running.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "console/dos_clock.h"
#include "console/machine.h"
#include "console/pc_ports.h"
#include "console/vga_registers.h"
#include "palette/palette.h"
#include "tests/support/machine_fixture.h"

namespace kelp {
namespace {

using test::FrameLog;
using test::free_config;
using test::on;

TEST(MachineClock, FullPaletteFadeLandsOneStepPerFrame) {
  FrameLog log;
  MachineConfig config = free_config();
  config.sink = &log;
  Machine m(std::move(config));
  on(m, [&] {
    wait_vertical_retrace();
    log.frames.clear();
    fade_out_palette(0);
  });
  // Each published frame shows exactly one more step: white (63) falls by one per frame.
  ASSERT_GE(log.frames.size(), 63u);
  for (size_t i = 0; i + 1 < 63; ++i) {
    EXPECT_EQ(log.frames[i].dac[63].red, 63 - 1 - static_cast<int>(i)) << i;
    EXPECT_EQ(log.frames[i + 1].number, log.frames[i].number + 1);
  }
}

TEST(MachineClock, SingleEntryStepsLandSeveralPerRetraceWindow) {
  Machine m(free_config());
  on(m, [&] {
    wait_vertical_retrace();
    const uint64_t frame = vga::frame_at(m.now_ns());
    int steps = 0;
    for (int16_t level = 1; level <= 63 && vga::frame_at(m.now_ns()) == frame; ++level) {
      set_dac_color(2, level, level, level);
      wait_vertical_retrace();
      ++steps;
    }
    EXPECT_GE(steps, 8);
    EXPECT_LE(steps, 16);
  });
}

TEST(MachineClock, TwoReadsInOneRetraceBothSeeBitThree) {
  Machine m(free_config());
  on(m, [&] {
    wait_vertical_retrace();
    EXPECT_NE(port_in(vga::input_status_1) & vga::status_vertical_retrace, 0);
    EXPECT_NE(port_in(vga::input_status_1) & vga::status_vertical_retrace, 0);
    const uint64_t t = m.now_ns();
    wait_vertical_retrace();  // already in retrace: returns after one read
    EXPECT_EQ(m.now_ns() - t, cost::port_access_ns);
  });
}

TEST(MachineClock, BitZeroToggleBoundsTheCellWriterWait) {
  Machine m(free_config());
  on(m, [&] {
    uint64_t longest = 0;
    for (int i = 0; i < 3000; ++i) {
      const uint64_t t = m.now_ns();
      while ((port_in(vga::input_status_1) & vga::status_display_disabled) != 0) {
      }
      while ((port_in(vga::input_status_1) & (vga::status_display_disabled | vga::status_vertical_retrace)) != 0) {
      }
      longest = std::max(longest, m.now_ns() - t);
      m.advance(7'000);
    }
    EXPECT_LE(longest, 1'700'000u);  // 49 blank lines and one port read
    EXPECT_GE(longest, 1'400'000u);  // some wait did span the vertical blanking
  });
}

TEST(MachineClock, FramesArePublishedAtEveryBoundaryWithBlinkPhase) {
  FrameLog log;
  MachineConfig config = free_config();
  config.sink = &log;
  Machine m(std::move(config));
  on(m, [&] {
    for (int i = 0; i < 100'000; ++i) m.advance(10'000);  // one machine second
  });
  ASSERT_EQ(log.frames.size(), 70u);  // 70.087 Hz, the first taken at the end of its scan
  for (size_t i = 0; i < log.frames.size(); ++i) {
    EXPECT_EQ(log.frames[i].number, i);
    EXPECT_EQ(log.frames[i].blink_visible, (i / 16) % 2 == 0);
    EXPECT_GE(log.frames[i].machine_ns, vga::presentation_time(i));
    EXPECT_LT(log.frames[i].machine_ns, vga::presentation_time(i) + 10'000);
  }
}

// A frame is stamped with the time its bottom line was drawn, however long the access that
// crossed it: after a mode set the log must not place a frame in the next one's scan.
TEST(MachineClock, EveryFrameCarriesItsOwnTimeWhateverTheAccessThatCrossedIt) {
  for (const uint64_t access_ns : {uint64_t{1'000}, cost::mode_set_ns, uint64_t{40'000'000}}) {
    SCOPED_TRACE(access_ns);
    FrameLog log;
    MachineConfig config = free_config();
    config.sink = &log;
    Machine m(std::move(config));
    on(m, [&] {
      for (uint64_t at = 0; at < 500'000'000; at += access_ns) m.advance(access_ns);
    });
    ASSERT_GE(log.frames.size(), 34u);
    for (size_t i = 0; i < log.frames.size(); ++i) {
      EXPECT_EQ(log.frames[i].number, i);
      EXPECT_EQ(log.frames[i].machine_ns, vga::presentation_time(i)) << "frame " << i;
    }
  }
}

TEST(MachineClock, FreeRunningIsDeterministic) {
  auto run_once = [] {
    FrameLog log;
    MachineConfig config = free_config();
    config.sink = &log;
    config.keys.push_back({300'000'000, KeyPress::with_entry('x', 0x2D)});
    Machine m(std::move(config));
    on(m, [&] {
      save_palette();
      fade_out_palette(0);
      fade_in_palette();
    });
    return std::make_pair(m.now_ns(), log.frames.back().dac);
  };
  EXPECT_EQ(run_once(), run_once());
}

TEST(MachineKeys, ScriptedKeysArriveAtTheirMachineTime) {
  MachineConfig config = free_config();
  config.keys.push_back({2'000'000, KeyPress::with_entry('b', 0x30)});
  config.keys.push_back({1'000'000, KeyPress::with_entry('a', 0x1E)});
  config.keys.push_back({1'500'000, KeyPress::modifier_only()});
  Machine m(std::move(config));
  on(m, [&] {
    m.advance(999'000);
    EXPECT_TRUE(m.keyboard().empty());
    m.advance(1'000);
    EXPECT_EQ(m.keyboard().size(), 1);
    m.advance(1'000'000);
    EXPECT_EQ(m.keyboard().size(), 2);
    EXPECT_EQ(m.keys_gone_down(), 3u);
    EXPECT_EQ(m.keyboard().pop()->character, 'a');
  });
}

TEST(MachineKeys, KeysFromAnotherThreadAreTakenIn) {
  Machine m(free_config());
  on(m, [&] {
    std::thread presenter([&] {
      for (int i = 0; i < 5; ++i) m.post_key(KeyPress::with_entry(static_cast<uint8_t>('1' + i), 2));
    });
    presenter.join();
    m.advance(1);
    EXPECT_EQ(m.keyboard().size(), 5);
    EXPECT_EQ(m.keyboard().pop()->character, '1');
  });
}

TEST(MachineQuit, SwitchesToFreeRunningStopsPresentingAndPutsAKey) {
  FrameLog log;
  MachineConfig config = free_config();
  config.clock = ClockMode::real_time;
  config.sink = &log;
  Machine m(std::move(config));
  on(m, [&] {
    m.advance(1'000);
    const size_t frames_before = log.frames.size();
    m.request_quit();
    m.advance(1'000);
    EXPECT_EQ(m.clock_mode(), ClockMode::free_running);
    EXPECT_EQ(m.keyboard().size(), 1);
    // Ten machine seconds now pass at once and unseen.
    for (int i = 0; i < 1000; ++i) m.advance(10'000'000);
    EXPECT_EQ(log.frames.size(), frames_before);
  });
}

TEST(MachineRealTime, MachineTimeFollowsTheHostClock) {
  Machine m([] {
    MachineConfig c = free_config();
    c.clock = ClockMode::real_time;
    return c;
  }());
  const auto start = std::chrono::steady_clock::now();
  on(m, [&] {
    while (m.now_ns() < 60'000'000) port_in(vga::input_status_1);
  });
  const auto host = std::chrono::steady_clock::now() - start;
  EXPECT_GE(host, std::chrono::milliseconds(55));  // the show cannot outrun the host
}

}  // namespace
}  // namespace kelp

namespace kelp {
namespace {

TEST(MachinePoll, CountedPollIsTheWrittenOutLoop) {
  struct Mask {
    uint8_t mask, want;
  };
  std::mt19937_64 rng(42);
  constexpr uint8_t de = vga::status_display_disabled, vr = vga::status_vertical_retrace;
  for (const Mask mk : {Mask{vr, vr}, Mask{de, 0}, Mask{de | vr, 0}, Mask{de, de}}) {
    test::FrameLog loop_frames, poll_frames;
    MachineConfig a = test::free_config(), b = test::free_config();
    a.sink = &loop_frames;
    b.sink = &poll_frames;
    Machine looped(std::move(a)), polled(std::move(b));
    std::vector<uint64_t> gaps;
    for (int i = 0; i < 300; ++i) gaps.push_back(rng() % 20'000'000);
    std::vector<std::pair<uint64_t, uint8_t>> loop_result, poll_result;
    looped.run([&] {
      for (uint64_t gap : gaps) {
        looped.advance(gap);
        uint8_t v;
        while (((v = port_in(vga::input_status_1)) & mk.mask) != mk.want) {
        }
        loop_result.emplace_back(looped.now_ns(), v);
      }
    });
    polled.run([&] {
      for (uint64_t gap : gaps) {
        polled.advance(gap);
        const uint8_t v = port_poll_until(vga::input_status_1, mk.mask, mk.want);
        poll_result.emplace_back(polled.now_ns(), v);
      }
    });
    EXPECT_EQ(loop_result, poll_result) << int(mk.mask);
    ASSERT_EQ(loop_frames.frames.size(), poll_frames.frames.size());
    for (size_t i = 0; i < loop_frames.frames.size(); ++i)
      EXPECT_EQ(loop_frames.frames[i].machine_ns, poll_frames.frames[i].machine_ns);
  }
}

}  // namespace
}  // namespace kelp

namespace kelp {
namespace {

TEST(MachineTimer, KeptTickCountAgreesWithTheClock) {
  std::mt19937_64 rng(3);
  for (int64_t start : {int64_t{0}, test::ten_o_clock_ns, int64_t{86'399'990'000'000}}) {
    Machine m(test::free_config(start));
    m.run([&] {
      for (int i = 0; i < 5000; ++i) {
        m.advance(rng() % 80'000'000);
        ASSERT_EQ(m.timer_ticks(), dos_clock::absolute_ticks(static_cast<uint64_t>(start) + m.now_ns()));
        ASSERT_GT(m.next_tick_ns(), m.now_ns());
      }
    });
  }
}

}  // namespace
}  // namespace kelp

namespace kelp {
namespace {

TEST(MachineRealTime, FallingBehindJumpsAheadAndDropsFrames) {
  test::FrameLog log;
  MachineConfig c = test::free_config();
  c.clock = ClockMode::real_time;
  c.sink = &log;
  c.realtime_max_lag_ns = 20'000'000;
  Machine m(std::move(c));
  m.run([&] {
    // The host is busy elsewhere for 100 ms while the machine stands still.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) {
    }
    for (int i = 0; i < 20'000; ++i) m.advance(1'000);  // 20 ms: the first frame sees the lag
    EXPECT_GE(m.now_ns(), 100'000'000u);
  });
  // About seven frames' worth of time went by unseen: they are not replayed.
  EXPECT_LE(log.frames.size(), 3u);
}

}  // namespace
}  // namespace kelp
