// SPDX-License-Identifier: MIT
// The main sequence's music stages, memory hand-back, keys and holds, with a recording engine.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "music/embedded_resources.h"
#include "show/show_state.h"
#include "show/texts.h"
#include "tests/support/engine_spy.h"
#include "tests/support/show_run.h"

namespace kelp {
namespace {

using test::EngineSpy;
using test::row_text;
using test::run_show_headless;

constexpr uint64_t s = 1'000'000'000ull;
const KeyPress space = KeyPress::with_entry(' ', 0x39);

std::vector<int> lines_shown(const std::vector<Frame>& frames) {
  std::vector<int> order;
  for (const Frame& f : frames) {
    const std::string row = row_text(f, 22);
    for (int n = 1; n <= 15; ++n) {
      const std::string_view line = texts::credit_lines[static_cast<size_t>(n - 1)];
      if (line != "---" && row.find(line) != std::string::npos && (order.empty() || order.back() != n))
        order.push_back(n);
    }
  }
  return order;
}

class OwnFile : public testing::Test {
 protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() / ("KELP-" + std::to_string(::getpid()) + ".EXE")).string();
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::fputs("MZ not really a program", f);
    std::fclose(f);
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
};

TEST_F(OwnFile, MusicOnCallsTheEngineInOrder) {
  EngineSpy engine;
  const auto run = run_show_headless({{3 * s, space}}, engine, test::ten_o_clock_ns, path_);
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> expected = {"load_driver 22 4096 -1 255 255",
                                             "load_module",
                                             "start_output 4 0",
                                             "start_music",
                                             "stop_music",
                                             "stop_output",
                                             "unload_module",
                                             "free_driver",
                                             "free_driver"};
  EXPECT_EQ(engine.calls, expected);
  EXPECT_EQ(engine.driver_file, path_);
  EXPECT_EQ(engine.driver_offset, DRIVER_OFFSET());
  EXPECT_EQ(engine.module_offset, MODULE_OFFSET());
  EXPECT_GE(engine.module_handle, 0);
  ASSERT_EQ(engine.volumes.size(), 63u);
  EXPECT_EQ(engine.volumes.front(), 63);
  EXPECT_EQ(engine.volumes.back(), 1);
  EXPECT_EQ(music_on, 1);
}

TEST_F(OwnFile, ChannelCountComesFromThePanMap) {
  struct Case {
    std::vector<int> used;  // channels (1-based) whose pan is not 255
    int16_t expected;
  };
  const Case cases[] = {{{}, 0}, {{1, 32}, 2}, {{2, 5, 9, 11, 17, 20, 26, 31}, 8}, {{1, 2, 3, 4}, 4}};
  for (const Case& c : cases) {
    EngineSpy engine;
    engine.header_to_load.bytes.fill(0);
    for (int ch = 1; ch <= 32; ++ch) engine.header_to_load.bytes[static_cast<size_t>(80 + ch)] = 255;
    for (int ch : c.used) engine.header_to_load.bytes[static_cast<size_t>(80 + ch)] = 0;
    run_show_headless({{3 * s, space}}, engine, test::ten_o_clock_ns, path_);
    EXPECT_EQ(engine.output_channels, c.expected);
  }
}

TEST_F(OwnFile, FailedStartsLeaveTheShowSilentAndUnchanged) {
  EngineSpy silent;
  silent.driver_status = 1;
  const auto reference = run_show_headless({{3 * s, space}}, silent, test::ten_o_clock_ns, path_);
  EXPECT_EQ(silent.calls, (std::vector<std::string>{"load_driver 22 4096 -1 255 255", "free_driver"}));
  EXPECT_TRUE(silent.volumes.empty());
  EXPECT_EQ(music_on, 0);

  EngineSpy no_module;
  no_module.module_status = 3;
  const auto run = run_show_headless({{3 * s, space}}, no_module, test::ten_o_clock_ns, path_);
  EXPECT_EQ(no_module.calls,
            (std::vector<std::string>{"load_driver 22 4096 -1 255 255", "load_module", "free_driver"}));
  EXPECT_TRUE(no_module.volumes.empty());
  EXPECT_EQ(music_on, 0);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(lines_shown(run.frames), lines_shown(reference.frames));
}

TEST(ShowSequence, MemoryHandBackLeavesSeventyThousandBytes) {
  struct Case {
    int32_t free_bytes, after;
  };
  for (const Case c : {Case{420'000, 70'000}, Case{50'000, 70'000}, Case{70'000, 70'000}, Case{70'001, 69'985}}) {
    EngineSpy engine;
    engine.driver_status = 1;
    test::FrameLog log;
    MachineConfig config = test::free_config();
    config.free_far_bytes = c.free_bytes;
    config.keys = {{3 * s, space}};
    Machine m(std::move(config));
    run_program(m, engine);
    EXPECT_EQ(m.dos().far_heap_free, c.after) << c.free_bytes;
  }
}

TEST(ShowSequence, KeysDuringTheCycle) {
  EngineSpy engine;
  const auto reference = run_show_headless({{9 * s, space}}, engine);
  const auto lines_by_9s = lines_shown(reference.frames);
  ASSERT_GE(lines_by_9s.size(), 3u);
  struct Case {
    const char* what;
    std::vector<ScriptedKey> keys;
    std::vector<int> lines;
    int left_in_buffer;
  };
  const Case cases[] = {
      {"modifier alone is no key", {{4 * s, KeyPress::modifier_only()}, {9 * s, space}}, lines_by_9s, 0},
      {"extended key ends the cycle", {{9 * s, KeyPress::with_entry(0, 0x3B)}}, lines_by_9s, 0},
      {"second key of a pass stays", {{9 * s, space}, {9 * s + 1000, KeyPress::with_entry('z', 0x2C)}}, lines_by_9s, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = run_show_headless(c.keys, engine);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(lines_shown(run.frames), c.lines);
    EXPECT_EQ(run.machine->keyboard().size(), c.left_in_buffer);
  }
}

TEST(ShowSequence, CycleRestartsAtLineOneAfterFifteen) {
  EngineSpy engine;
  const auto run = run_show_headless({{62 * s, space}}, engine);
  const auto shown = lines_shown(run.frames);
  ASSERT_GE(shown.size(), 15u);
  EXPECT_EQ(shown[12], 15);
  EXPECT_EQ(shown[13], 1);
}

// How long the closing pause lasted: from the text being black to it rising again.
double pause_seconds(const std::vector<Frame>& frames) {
  size_t black = frames.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    if (row_text(frames[i], 23).rfind(std::string(texts::sign_off), 0) == 0 && frames[i].dac[7] == DacColor{0, 0, 0}) {
      black = i;
      break;
    }
  }
  for (size_t i = black; i < frames.size(); ++i)
    if (!(frames[i].dac[7] == DacColor{0, 0, 0}))
      return static_cast<double>(frames[i].machine_ns - frames[black].machine_ns) / 1e9;
  return -1;
}

TEST(ShowSequence, PauseEndsOnAKeyPressedDuringItOnly) {
  EngineSpy engine;
  const auto plain = run_show_headless({{3 * s, space}}, engine);
  const double full = pause_seconds(plain.frames);
  EXPECT_GE(full, 1.9);
  // A key pressed 0.5 s into the pause cuts it short.
  uint64_t pause_start = 0;
  for (const Frame& f : plain.frames)
    if (row_text(f, 23).rfind(std::string(texts::sign_off), 0) == 0 && f.dac[7] == DacColor{0, 0, 0}) {
      pause_start = f.machine_ns;
      break;
    }
  const auto cut = run_show_headless({{3 * s, space}, {pause_start + s / 2, KeyPress::modifier_only()}}, engine);
  EXPECT_NEAR(pause_seconds(cut.frames), 0.5, 0.03);
  // Keys pressed during the wipe change nothing.
  const auto wipe_keys = run_show_headless({{3 * s, space}, {pause_start - s, space}}, engine);
  EXPECT_NEAR(pause_seconds(wipe_keys.frames), full, 0.06);
}

TEST(ShowSequence, HoldAcrossMidnightEnds) {
  EngineSpy engine;
  // 23:59:59.0: the opening hold's deadline lies past the day's last second.
  const auto run = run_show_headless({{4 * s, space}}, engine, 86'399LL * 1'000'000'000LL);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_FALSE(lines_shown(run.frames).empty());
  EXPECT_EQ(lines_shown(run.frames).front(), 1);
  // The clock reads 23:59:58.97 at the start, so the hold's deadline is the wrap to
  // 00:00:00, which the tick count reaches 0.9 s later (the day's last second is short).
  size_t fade = 0;
  while (fade < run.frames.size() && run.frames[fade].dac[63].red == 63) ++fade;
  ASSERT_LT(fade, run.frames.size());
  EXPECT_GE(run.frames[fade].machine_ns, 850'000'000u);
  EXPECT_LE(run.frames[fade].machine_ns, 950'000'000u);
}

TEST(ShowSequence, RunsManyTimesInOneProcessAlike) {
  EngineSpy a, b;
  const auto first = run_show_headless({{3 * s, space}}, a);
  const auto second = run_show_headless({{3 * s, space}}, b);
  ASSERT_EQ(first.frames.size(), second.frames.size());
  for (size_t i = 0; i < first.frames.size(); ++i) {
    ASSERT_EQ(first.frames[i].text, second.frames[i].text) << i;
    ASSERT_EQ(first.frames[i].dac, second.frames[i].dac) << i;
  }
}

}  // namespace
}  // namespace kelp
