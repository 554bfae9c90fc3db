// SPDX-License-Identifier: MIT
// The console services against what the original's runtime did.

#include "console/console_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/machine_fixture.h"

namespace kelp {
namespace {

using test::free_config;
using test::on;

std::string row_text(const Machine& m, int row) {
  std::string s;
  for (int c = 1; c <= 80; ++c) s.push_back(static_cast<char>(m.screen().cell(row, c).character));
  return s;
}

void fill_screen(Machine& m, uint8_t ch) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) m.screen().set_cell(r, c, {ch, 0x1E});
}

TEST(ConsoleClear, StartViewKeepsRow25AndFullViewBlanksAll) {
  Machine m(free_config());
  fill_screen(m, 'x');
  on(m, [&] {
    console_clear();
    EXPECT_EQ(m.dos().console.row, 1);
    EXPECT_EQ(m.dos().console.column, 1);
  });
  EXPECT_EQ(row_text(m, 24), std::string(80, ' '));
  EXPECT_EQ(m.screen().cell(24, 1).attribute, 0x07);
  EXPECT_EQ(row_text(m, 25), std::string(80, 'x'));
  on(m, [&] {
    console_set_view(1, 25);
    console_clear();
  });
  EXPECT_EQ(row_text(m, 25), std::string(80, ' '));
}

TEST(ConsoleView, SetViewHomesTheCursor) {
  Machine m(free_config());
  on(m, [&] {
    console_locate(12, 40);
    console_set_view(1, 25);
    EXPECT_EQ(m.dos().console.row, 1);
    EXPECT_EQ(m.dos().console.column, 1);
    EXPECT_EQ(m.dos().console.view_bottom, 25);
  });
}

TEST(ConsolePrint, FullRowWithLineEndAdvancesOnce) {
  Machine m(free_config());
  fill_screen(m, 'x');
  on(m, [&] {
    console_locate(22, 1);
    console_print(std::string(80, ' '), LineEnd::yes);
    EXPECT_EQ(m.dos().console.row, 23);
    EXPECT_EQ(m.dos().console.column, 1);
  });
  EXPECT_EQ(row_text(m, 22), std::string(80, ' '));
  EXPECT_EQ(row_text(m, 21), std::string(80, 'x'));  // nothing scrolled
  EXPECT_EQ(row_text(m, 23), std::string(80, 'x'));
}

TEST(ConsolePrint, LastCellLeavesPendingWrapWithoutScrolling) {
  Machine m(free_config());
  fill_screen(m, 'x');
  on(m, [&] {
    console_set_view(1, 25);
    console_set_color(1);
    console_locate(25, 80);
    console_print("\xDB", LineEnd::no);
    EXPECT_EQ(m.dos().console.column, 81);
    EXPECT_EQ(m.dos().console.row, 25);
    console_locate(3, 5);
    EXPECT_EQ(m.dos().console.column, 5);
  });
  EXPECT_EQ(m.screen().cell(25, 80).character, 0xDB);
  EXPECT_EQ(m.screen().cell(25, 80).attribute, 0x01);
  EXPECT_EQ(row_text(m, 1), std::string(80, 'x'));
  EXPECT_EQ(m.screen().cell(25, 79).character, 'x');
}

TEST(ConsolePrint, FitTestAndWrapMakeLineEnds) {
  Machine m(free_config());
  on(m, [&] {
    console_clear();
    console_locate(5, 75);
    console_print("abcdefgh", LineEnd::no);  // 8 characters, 6 columns left: starts on row 6
    EXPECT_EQ(m.dos().console.row, 6);
    EXPECT_EQ(m.dos().console.column, 9);
    console_locate(7, 79);
    console_print("", LineEnd::no);  // an empty text needs no room
    EXPECT_EQ(m.dos().console.row, 7);
  });
  EXPECT_EQ(m.screen().cell(6, 1).character, 'a');
  EXPECT_EQ(m.screen().cell(5, 75).character, ' ');
}

TEST(ConsolePrint, LineEndOnViewBottomScrollsOnlyTheView) {
  Machine m(free_config());
  on(m, [&] {
    console_clear();
    console_locate(1, 1);
    console_print("top", LineEnd::no);
    console_locate(24, 1);
    console_print("bottom", LineEnd::yes);
    EXPECT_EQ(m.dos().console.row, 24);
  });
  EXPECT_EQ(row_text(m, 23).substr(0, 6), "bottom");
  EXPECT_EQ(row_text(m, 24), std::string(80, ' '));
  EXPECT_EQ(row_text(m, 25), std::string(80, ' '));  // untouched: it was blank at start
  EXPECT_NE(row_text(m, 1).substr(0, 3), "top");     // the view's top row moved out
}

TEST(ConsoleSetColor, AttributeFromForeground) {
  struct Case {
    int16_t fg;
    uint8_t attribute;
  };
  for (const Case c : {Case{2, 0x02}, Case{18, 0x82}, Case{7, 0x07}, Case{15, 0x0F}, Case{31, 0x8F}}) {
    Machine m(free_config());
    on(m, [&] { console_set_color(c.fg); });
    EXPECT_EQ(m.dos().console.attribute, c.attribute) << c.fg;
  }
}

TEST(ConsoleServices, HardwareCursorHiddenFromFirstOperation) {
  Machine m(free_config());
  EXPECT_FALSE(m.screen().cursor().hidden);
  on(m, [&] {
    console_set_color(7);
    EXPECT_TRUE(m.screen().cursor().hidden);
    console_locate(10, 10);
    EXPECT_TRUE(m.screen().cursor().hidden);
  });
}

TEST(ConsolePollKey, EmptyCharacterAndExtendedKeys) {
  Machine m(free_config());
  on(m, [&] {
    EXPECT_EQ(console_poll_key(), "");
    m.keyboard().push({'a', 0x1E});
    m.keyboard().push({0x00, 0x48});  // cursor up
    EXPECT_EQ(console_poll_key(), "a");
    EXPECT_EQ(console_poll_key(), std::string("\0\x48", 2));
    EXPECT_EQ(console_poll_key(), "");
  });
}

TEST(KeyboardBuffer, HoldsFifteenKeysOldestFirst) {
  KeyboardBuffer b;
  for (int i = 0; i < 16; ++i) b.push({static_cast<uint8_t>('a' + i), 0});
  EXPECT_EQ(b.size(), 15);
  EXPECT_EQ(b.pop()->character, 'a');
  for (int i = 1; i < 15; ++i) b.pop();
  EXPECT_TRUE(b.empty());
}

TEST(TimerSeconds, ConversionAtTheLastHundredthOfTheDay) {
  const float t = clock_to_seconds({23, 59, 59, 99});
  EXPECT_EQ(t, 86399.99f);
  EXPECT_EQ(std::floor(t), 86399.0f);
  EXPECT_EQ(clock_to_seconds({0, 0, 0, 0}), 0.0f);
  EXPECT_EQ(clock_to_seconds({12, 0, 1, 50}), 43201.5f);
}

TEST(TimerSeconds, WrapsAtMidnightAndFloorIsWholeSeconds) {
  Machine m(free_config(86'399'500'000'000LL));
  on(m, [&] {
    const float before = timer_seconds();
    EXPECT_EQ(std::floor(before), 86399.0f);
    m.advance(1'000'000'000);
    EXPECT_LT(timer_seconds(), 1.0f);
  });
}

TEST(TimerSeconds, HundredthsAdvanceByTicks) {
  Machine m(free_config());
  on(m, [&] {
    float last = timer_seconds();
    int changes = 0;
    for (int i = 0; i < 200'000; ++i) {  // 8 machine seconds
      const float t = timer_seconds();
      if (t != last) {
        const float step = std::round((t - last) * 100.0f);
        EXPECT_TRUE(step == 5.0f || step == 6.0f) << step;
        ++changes;
        last = t;
      }
    }
    EXPECT_NEAR(changes, 8 * 18.2, 2);
  });
}

TEST(RealToInt16, HalvesGoToEven) {
  EXPECT_EQ(real_to_int16(20.5f), 20);
  EXPECT_EQ(real_to_int16(23.5f), 24);
  EXPECT_EQ(real_to_int16(26.5f), 26);
  EXPECT_EQ(real_to_int16(38.5f), 38);
  EXPECT_EQ(real_to_int16(15.5f), 16);
  EXPECT_EQ(real_to_int16((80 - 39) / 2.0f), 20);
  EXPECT_EQ(real_to_int16((80 - 33) / 2.0f), 24);
  EXPECT_EQ(real_to_int16(-2.5f), -2);
}

uint64_t ns_of_ticks(uint64_t ticks) { return ticks * 65'536ull * 1'000'000'000ull / 1'193'182ull; }

TEST(SleepSeconds, RunsThirtySixTicksWithoutAKey) {
  Machine m(free_config());
  on(m, [&] {
    const uint64_t t0 = m.now_ns();
    const uint64_t tick0 = m.timer_ticks();
    sleep_seconds(2);
    EXPECT_EQ(m.timer_ticks() - tick0, 36u);
    const double s = static_cast<double>(m.now_ns() - t0) / 1e9;
    EXPECT_GE(s, 1.92);
    EXPECT_LE(s, 1.99);
  });
}

TEST(SleepSeconds, AnyKeyGoingDownEndsItAndStaysInTheBuffer) {
  for (bool modifier : {false, true}) {
    MachineConfig config = free_config();
    config.keys.push_back({500'000'000, modifier ? KeyPress::modifier_only() : KeyPress::with_entry('q', 0x10)});
    Machine m(std::move(config));
    on(m, [&] {
      sleep_seconds(2);
      EXPECT_NEAR(static_cast<double>(m.now_ns()), 5e8, 1e5);
      EXPECT_EQ(m.keyboard().size(), modifier ? 0 : 1);
    });
  }
}

TEST(SleepSeconds, KeyWaitingBeforeTheCallDoesNotShortenIt) {
  Machine m(free_config());
  on(m, [&] {
    m.post_key(KeyPress::with_entry('a', 0x1E));
    m.advance(1000);
    const uint64_t tick0 = m.timer_ticks();
    sleep_seconds(2);
    EXPECT_EQ(m.timer_ticks() - tick0, 36u);
    EXPECT_EQ(console_poll_key(), "a");
  });
}

TEST(SleepSeconds, OutOfRangeWaitsOnlyForAKey) {
  for (int32_t n : {0, -1, 131'072}) {
    MachineConfig config = free_config();
    config.keys.push_back({ns_of_ticks(400), KeyPress::with_entry(' ', 0x39)});
    Machine m(std::move(config));
    on(m, [&] {
      sleep_seconds(n);
      EXPECT_GE(m.now_ns(), ns_of_ticks(400)) << n;
    });
  }
  EXPECT_EQ(18 * 3 + (3 + 2) / 5, 55);  // the rounding of n / 5: remainder 3 goes up
}

TEST(ResetTextMode, SetsModeTwoOnceAndThenChangesNothing) {
  Machine m(free_config());
  on(m, [&] {
    console_set_view(1, 25);
    console_set_color(2);
    m.screen().dac().set_entry(7, {0, 0, 0});
    console_reset_text_mode();
    EXPECT_EQ(m.screen().mode(), 2);
    EXPECT_EQ(m.screen().dac().entry(7), (DacColor{42, 42, 42}));
    EXPECT_EQ(m.dos().console.view_bottom, 24);
    EXPECT_EQ(m.dos().console.attribute, 0x07);
    m.screen().dac().set_entry(7, {0, 0, 0});
    m.screen().set_cell(3, 3, {'k', 0x07});
    console_reset_text_mode();
    EXPECT_EQ(m.screen().dac().entry(7), (DacColor{0, 0, 0}));
    EXPECT_EQ(m.screen().cell(3, 3).character, 'k');
  });
}

TEST(ProgramEnd, RestoresStartupModeAndCursorAndExitsZero) {
  Machine m(free_config());
  const HardwareCursor start = m.screen().cursor();
  const int code = m.run([&] {
    console_clear();
    console_reset_text_mode();
    program_end();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m.screen().mode(), 3);
  EXPECT_FALSE(m.screen().cursor().hidden);
  EXPECT_EQ(m.screen().cursor().start_line, start.start_line);
  EXPECT_EQ(m.screen().cursor().end_line, start.end_line);
}

TEST(Memory, HandBackRoundsToParagraphsAndAsksMore) {
  Machine m(free_config());
  on(m, [&] {
    const int32_t free_bytes = mem_free_far();
    EXPECT_EQ(mem_adjust_far_heap(-1), free_bytes - 16);
    EXPECT_EQ(mem_adjust_far_heap(100), free_bytes - 16 + 100);
    EXPECT_EQ(mem_adjust_far_heap(-2'000'000'000), 0);
  });
}

class FileServices : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kelp-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(FileServices, NumbersHandlesAndClose) {
  const auto path = (dir_ / "data.bin").string();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("hello", f);
    std::fclose(f);
  }
  Machine m(free_config());
  on(m, [&] {
    file_close(1);  // nothing open: nothing happens
    EXPECT_EQ(file_next_free_number(), 1);
    file_open_binary(path, 1);
    const int16_t h = file_dos_handle(1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fcntl(h, F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_EQ(file_next_free_number(), 2);
    file_close(1);
    EXPECT_EQ(file_dos_handle(1), -1);
  });
  EXPECT_EQ(std::filesystem::file_size(path), 5u);  // not truncated
}

TEST_F(FileServices, ReadOnlyFileFallsBackAndMissingFileIsCreatedEmpty) {
  const auto ro = (dir_ / "ro.bin").string();
  {
    std::FILE* f = std::fopen(ro.c_str(), "wb");
    std::fputs("abc", f);
    std::fclose(f);
  }
  ::chmod(ro.c_str(), 0444);
  const auto fresh = (dir_ / "NEW.DAT").string();
  Machine m(free_config());
  on(m, [&] {
    file_open_binary(ro, 1);
    const int16_t h = file_dos_handle(1);
    ASSERT_GE(h, 0);
    if (::geteuid() != 0) {
      EXPECT_EQ(fcntl(h, F_GETFL) & O_ACCMODE, O_RDONLY);
    }
    file_open_binary(fresh, 2);
    EXPECT_GE(file_dos_handle(2), 0);
    file_open_binary(ro, 2);  // number in use: refused, the first stays
    EXPECT_GE(file_dos_handle(2), 0);
  });
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_EQ(std::filesystem::file_size(fresh), 0u);
}

// The own file vanishing between the driver read and the module open: the open fails
// (the music is then off) instead of creating an empty program; other files still appear.
TEST_F(FileServices, OwnFileIsNeverCreated) {
  const auto own = (dir_ / "KELP.EXE").string();
  const auto other = (dir_ / "SCORES.DAT").string();
  MachineConfig config = free_config();
  config.program_path = own;
  Machine m(std::move(config));
  on(m, [&] {
    EXPECT_EQ(dos_program_path(), own);
    file_open_binary(own, 1);
    EXPECT_EQ(file_dos_handle(1), -1);
    file_open_binary(other, 2);
    EXPECT_GE(file_dos_handle(2), 0);
  });
  EXPECT_FALSE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(FileServices, RunningProgramOwnFileOpensForReading) {
  Machine m(free_config());
  on(m, [&] {
    file_open_binary("/proc/self/exe", 1);
    const int16_t h = file_dos_handle(1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fcntl(h, F_GETFL) & O_ACCMODE, O_RDONLY);
  });
}

}  // namespace
}  // namespace kelp
