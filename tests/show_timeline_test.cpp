// SPDX-License-Identifier: MIT
// The whole show, start to exit, on the free-running clock: its timeline read off the frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "screens/stored_screens.h"
#include "show/texts.h"
#include "tests/support/engine_spy.h"
#include "tests/support/show_run.h"

namespace kelp {
namespace {

using test::row_text;
using test::ShowRun;

constexpr double ns_per_s = 1e9;

size_t find_frame(const std::vector<Frame>& frames, size_t from, const std::function<bool(const Frame&)>& pred) {
  for (size_t i = from; i < frames.size(); ++i)
    if (pred(frames[i])) return i;
  return frames.size();
}

bool low_dac_black(const Frame& f) {
  for (int e = 0; e < 64; ++e)
    if (!(f.dac[static_cast<size_t>(e)] == DacColor{0, 0, 0})) return false;
  return true;
}

int grey(const Frame& f, int entry) {
  const DacColor c = f.dac[static_cast<size_t>(entry)];
  return c.red == c.green && c.green == c.blue ? c.red : -1;
}

// Rows 1 to 24 of a cleared screen with `screen` drawn on it.
std::array<uint8_t, text_page_bytes> expected_picture(const CrunchedScreen& screen) {
  Machine m(test::free_config());
  m.run([&] {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) m.screen().set_cell(r, c, {0x20, 0x07});
    show_crunched_screen(screen, 0);
  });
  std::array<uint8_t, text_page_bytes> out{};
  std::copy_n(m.screen().page0(), text_page_bytes, out.begin());
  return out;
}

bool shows_rows_1_to_24(const Frame& f, const std::array<uint8_t, text_page_bytes>& picture) {
  return std::equal(picture.begin(), picture.begin() + 24 * 160, f.text.begin());
}

// The machine time at which line `n` is first seen fading in, from a run whose key comes late.
uint64_t time_line_fades_in(int n) {
  test::EngineSpy engine;
  const ShowRun probe = test::run_show_headless({{60 * 1'000'000'000ull, KeyPress::with_entry('x', 0x2D)}}, engine);
  const std::string_view line = texts::credit_lines[static_cast<size_t>(n - 1)];
  for (const Frame& f : probe.frames) {
    const int level = grey(f, 2);
    if (row_text(f, 22).find(line) != std::string::npos && level > 0 && level < 63) return f.machine_ns;
  }
  ADD_FAILURE() << "line " << n << " never seen";
  return 0;
}

class ShowTimeline : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_at_ = time_line_fades_in(5);
    engine_ = new test::EngineSpy;
    run_ = new ShowRun(test::run_show_headless({{key_at_, KeyPress::with_entry(' ', 0x39)}}, *engine_));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete engine_;
  }
  static const std::vector<Frame>& frames() { return run_->frames; }
  static inline uint64_t key_at_ = 0;
  static inline test::EngineSpy* engine_ = nullptr;
  static inline ShowRun* run_ = nullptr;
};

TEST_F(ShowTimeline, OpeningIsDrawnOnAClearedScreenAndHeldOneToTwoSeconds) {
  const auto opening = expected_picture(opening_screen);
  const size_t shown = find_frame(frames(), 0, [&](const Frame& f) { return shows_rows_1_to_24(f, opening); });
  ASSERT_LT(shown, frames().size());
  const Frame& first = frames()[shown];
  EXPECT_EQ(row_text(first, 25), std::string(80, ' '));  // row 25 as the shell left it
  const size_t fade = find_frame(frames(), shown, [&](const Frame& f) { return f.dac != first.dac; });
  ASSERT_LT(fade, frames().size());
  const double held = static_cast<double>(frames()[fade].machine_ns - first.machine_ns) / ns_per_s;
  EXPECT_GE(held, 0.98);
  EXPECT_LE(held, 2.05);
  for (size_t i = shown; i < fade; ++i) EXPECT_TRUE(shows_rows_1_to_24(frames()[i], opening));
}

TEST_F(ShowTimeline, FadesOutOverSixtyFourFramesThenBackdropFadesInOverSixtyThree) {
  const auto opening = expected_picture(opening_screen);
  const auto backdrop = expected_picture(backdrop_screen);
  const size_t shown = find_frame(frames(), 0, [&](const Frame& f) { return shows_rows_1_to_24(f, opening); });
  const size_t fade = find_frame(frames(), shown, [&](const Frame& f) { return grey(f, 63) != 63; });
  ASSERT_LT(fade + 64, frames().size());
  for (int k = 0; k < 63; ++k) {
    const Frame& f = frames()[fade + static_cast<size_t>(k)];
    EXPECT_EQ(grey(f, 63), 62 - k) << k;
    EXPECT_EQ(f.number, frames()[fade].number + static_cast<uint64_t>(k));
    EXPECT_TRUE(shows_rows_1_to_24(f, opening));
  }
  // Drawn on the black palette: nothing shows until the fade-in's first step, by which
  // time the whole picture is in place.
  const size_t black = find_frame(frames(), fade, low_dac_black);
  const size_t rising = find_frame(frames(), black, [](const Frame& f) { return !low_dac_black(f); });
  ASSERT_LT(rising + 63, frames().size());
  EXPECT_GE(black, fade + 62);
  EXPECT_TRUE(shows_rows_1_to_24(frames()[rising], backdrop));
  EXPECT_FALSE(shows_rows_1_to_24(frames()[black], backdrop));
  for (int k = 0; k < 63; ++k) EXPECT_EQ(grey(frames()[rising + static_cast<size_t>(k)], 63), k + 1) << k;
  EXPECT_EQ(frames()[rising + 62].dac[7], (DacColor{42, 42, 42}));
  EXPECT_EQ(frames()[rising + 62].dac[20], (DacColor{42, 21, 0}));
}

TEST_F(ShowTimeline, CreditLinesCycleAtRow22AndTheKeyEndsAfterLineFive) {
  std::vector<int> order;
  for (const Frame& f : frames()) {
    const std::string row = row_text(f, 22);
    for (int n = 1; n <= 15; ++n) {
      const std::string_view line = texts::credit_lines[static_cast<size_t>(n - 1)];
      const size_t at = row.find(line);
      if (at != std::string::npos && (order.empty() || order.back() != n) && line != "---") {
        order.push_back(n);
        const int column = static_cast<int>(at) + 1;
        if (n == 1) {
          EXPECT_EQ(column, 21);
        }
      }
    }
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));

  // After the key: line 5 still rises to white, is held, fades out and is blanked.
  const size_t key_frame = find_frame(frames(), 0, [&](const Frame& f) { return f.machine_ns >= key_at_; });
  const std::string_view line5 = texts::credit_lines[4];
  const size_t white = find_frame(frames(), key_frame, [&](const Frame& f) { return grey(f, 2) == 63; });
  const size_t dim = find_frame(frames(), white, [&](const Frame& f) { return grey(f, 2) < 63; });
  ASSERT_LT(dim, frames().size());
  EXPECT_GE(static_cast<double>(frames()[dim].machine_ns - frames()[white].machine_ns) / ns_per_s, 0.98);
  EXPECT_NE(row_text(frames()[dim], 22).find(line5), std::string::npos);
  const size_t blank =
      find_frame(frames(), dim, [&](const Frame& f) { return row_text(f, 22) == std::string(80, ' '); });
  ASSERT_LT(blank, frames().size());
  EXPECT_EQ(grey(frames()[blank], 2), 0);
}

TEST_F(ShowTimeline, WipeAdvancesOnePassPerFrame) {
  auto blocks_in_row1 = [](const Frame& f) {
    int n = 0;
    for (int c = 1; c <= 80; ++c) n += f.cell(1, c).character == 0xDB;
    return n;
  };
  const size_t start = find_frame(frames(), 0, [&](const Frame& f) { return blocks_in_row1(f) > 0; });
  ASSERT_LT(start + 80, frames().size());
  for (int p = 1; p <= 80; ++p) {
    const Frame& f = frames()[start + static_cast<size_t>(p - 1)];
    EXPECT_EQ(blocks_in_row1(f), p) << p;
    EXPECT_EQ(f.cell(1, p).attribute, 0x01);
    EXPECT_EQ(f.cell(2, 81 - p).character, 0xDB);
    EXPECT_EQ(f.cell(25, p).character, 0xDB);
    EXPECT_EQ(grey(f, 1), std::min(p, 63)) << p;
  }
  const Frame& last = frames()[start + 79];
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(last.cell(r, c).character, 0xDB) << r << "," << c;
}

TEST_F(ShowTimeline, ClosingDrivesDacEntriesAsTabled) {
  const size_t end_screen = find_frame(
      frames(), 0, [](const Frame& f) { return row_text(f, 23).rfind(std::string(texts::sign_off), 0) == 0; });
  ASSERT_LT(end_screen, frames().size());
  const Frame& written = frames()[end_screen];
  EXPECT_EQ(grey(written, 0), 63);  // background white (step 4)
  EXPECT_EQ(grey(written, 1), 63);  // blocks white (step 3)
  EXPECT_EQ(grey(written, 2), 0);
  EXPECT_EQ(row_text(written, 2).substr(0, 16), std::string(texts::file_list[0]));
  EXPECT_EQ(written.cell(2, 20).character, 0xDB);  // cells the text does not reach keep their block

  // Text comes out black, stays for the pause, goes back to white, then everything goes black.
  const size_t black_text = find_frame(frames(), end_screen, [](const Frame& f) { return grey(f, 7) == 0; });
  const size_t rising = find_frame(frames(), black_text, [](const Frame& f) { return grey(f, 7) > 0; });
  ASSERT_LT(rising, frames().size());
  const double pause = static_cast<double>(frames()[rising].machine_ns - frames()[black_text].machine_ns) / ns_per_s;
  EXPECT_GE(pause, 1.9);
  EXPECT_LE(pause, 2.05);
  // The ramp's last steps share a retrace window with the final fade's first step, so
  // the last frame before the fade shows the text almost back to white on white.
  const size_t final_fade = find_frame(frames(), rising, [](const Frame& f) { return grey(f, 0) < 63; });
  ASSERT_LT(final_fade, frames().size());
  const Frame& before_fade = frames()[final_fade - 1];
  EXPECT_GE(grey(before_fade, 7), 50);
  EXPECT_EQ(grey(before_fade, 1), 63);
  EXPECT_EQ(grey(before_fade, 2), 0);
  const size_t all_black = find_frame(frames(), final_fade, low_dac_black);
  ASSERT_LT(all_black, frames().size());
  EXPECT_EQ(all_black - final_fade, 62u);  // 64 steps, one a frame, the first with the ramp's end

  EXPECT_EQ(engine_->volumes.size(), 63u);
  for (size_t i = 0; i < engine_->volumes.size(); ++i) EXPECT_EQ(engine_->volumes[i], 63 - static_cast<int>(i));
}

TEST_F(ShowTimeline, EndsInTheStartupModeWithExitCodeZero) {
  EXPECT_EQ(run_->exit_code, 0);
  const Frame& last = frames().back();
  Machine& m = *run_->machine;
  EXPECT_EQ(m.screen().mode(), 3);
  EXPECT_FALSE(m.screen().cursor().hidden);
  EXPECT_EQ(m.dos().console.view_top, 1);
  EXPECT_EQ(m.dos().console.view_bottom, 24);
  EXPECT_EQ(m.dos().console.attribute, 0x07);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row_text(last, r), std::string(80, ' '));
  // The reset to mode 2 was seen before the start-up mode came back.
  EXPECT_NE(find_frame(frames(), 0, [](const Frame& f) { return f.mode == 2; }), frames().size());
  EXPECT_EQ(m.dos().files.handle(1), -1);
}

}  // namespace
}  // namespace kelp
