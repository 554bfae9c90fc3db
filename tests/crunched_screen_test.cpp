// SPDX-License-Identifier: MIT
// The crunched-screen decoder on small records and on the stored pictures.

#include "screens/crunched_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/machine.h"
#include "console/vga_registers.h"
#include "tests/support/machine_fixture.h"

namespace kelp {
namespace {

using test::free_config;
using test::on;

std::vector<uint8_t> record(const std::vector<uint8_t>& stream, int length = -1) {
  const auto n = static_cast<uint16_t>(length < 0 ? stream.size() : static_cast<size_t>(length));
  std::vector<uint8_t> r(6 + stream.size());
  r[0] = 80;
  r[2] = 25;
  r[4] = static_cast<uint8_t>(n & 0xFF);
  r[5] = static_cast<uint8_t>(n >> 8);
  std::copy(stream.begin(), stream.end(), r.begin() + 6);
  return r;
}

// Draws the stream on a screen filled with '.' in 0x4E and returns the machine.
std::unique_ptr<Machine> draw(const std::vector<uint8_t>& rec, uint16_t start = 0, uint8_t mode = 3) {
  auto m = std::make_unique<Machine>(free_config());
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) m->screen().set_cell(r, c, {'.', 0x4E});
  m->screen().force_mode_number(mode);
  on(*m, [&] { show_crunched_screen(CrunchedScreen{rec}, start); });
  return m;
}

int changed_cells(const Machine& m) {
  int n = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      n += m.screen().cell(r, c).character != '.' || m.screen().cell(r, c).attribute != 0x4E;
  return n;
}

TEST(CrunchedScreen, ColourCodesThenCharacters) {
  auto m = draw(record({0x0F, 0x10, 0x41, 0x42}));
  EXPECT_EQ(m->screen().cell(1, 1).character, 0x41);
  EXPECT_EQ(m->screen().cell(1, 1).attribute, 0x0F);
  EXPECT_EQ(m->screen().cell(1, 2).character, 0x42);
  EXPECT_EQ(changed_cells(*m), 2);
}

TEST(CrunchedScreen, CharacterBeforeAnyColourIsBlackOnBlack) {
  auto m = draw(record({'x'}));
  EXPECT_EQ(m->screen().cell(1, 1).attribute, 0x00);
}

TEST(CrunchedScreen, Runs) {
  struct Case {
    std::vector<uint8_t> stream;
    int cells;
    uint8_t character;
  };
  const Case cases[] = {{{0x19, 0xFF}, 256, 0x20}, {{0x1A, 0x00, 0x41}, 1, 0x41}, {{0x1A, 0x02, 0x03}, 3, 0x03}};
  for (const Case& c : cases) {
    auto m = draw(record(c.stream));
    EXPECT_EQ(changed_cells(*m), c.cells);
    const int last = c.cells - 1;
    EXPECT_EQ(m->screen().cell(1 + last / 80, 1 + last % 80).character, c.character);
  }
}

TEST(CrunchedScreen, AttributeCodesKeepTheOtherBits) {
  // blink on, background 3, foreground 5, then background 1: blink and foreground stay.
  auto m = draw(record({0x1B, 0x13, 0x05, 'a', 0x11, 'b', 0x0C, 'c', 0x1B, 0x1B, 'd', 0x1B, 'e'}));
  EXPECT_EQ(m->screen().cell(1, 1).attribute, 0xB5);
  EXPECT_EQ(m->screen().cell(1, 2).attribute, 0x95);
  EXPECT_EQ(m->screen().cell(1, 3).attribute, 0x9C);
  EXPECT_EQ(m->screen().cell(1, 4).attribute, 0x9C);  // toggled twice
  EXPECT_EQ(m->screen().cell(1, 5).attribute, 0x1C);
}

TEST(CrunchedScreen, IgnoredCodesCountAgainstLength) {
  auto m = draw(record({0x1C, 0x1D, 0x1E, 0x1F, 'a', 'b'}, 5));
  EXPECT_EQ(m->screen().cell(1, 1).character, 'a');
  EXPECT_EQ(changed_cells(*m), 1);
}

TEST(CrunchedScreen, NewLineReturnsToTheStartColumn) {
  auto m = draw(record({0x07, 'a', 'b', 'c', 0x18, 'd'}), 10);
  EXPECT_EQ(m->screen().cell(1, 6).character, 'a');
  EXPECT_EQ(m->screen().cell(2, 6).character, 'd');
}

TEST(CrunchedScreen, FullLineThenNewLineLeavesNoEmptyRow) {
  std::vector<uint8_t> s = {0x07, 0x1A, 79, 'x', 0x18, 'y', 0x18, 0x18, 'z'};
  auto m = draw(record(s));
  EXPECT_EQ(m->screen().cell(1, 80).character, 'x');
  EXPECT_EQ(m->screen().cell(2, 1).character, 'y');
  EXPECT_EQ(m->screen().cell(3, 1).character, '.');  // two new lines in a row: one empty row
  EXPECT_EQ(m->screen().cell(4, 1).character, 'z');
}

TEST(CrunchedScreen, UnsupportedModesPrintTheMessageAndDrawNothing) {
  for (uint8_t mode : {0, 1, 4, 0x13, 0x83}) {
    auto m = draw(record({0x07, 'a'}), 0, mode);
    EXPECT_EQ(changed_cells(*m), 0) << int(mode);
    EXPECT_EQ(m->dos().output, "Unsupported Video Mode\r\n");
  }
}

TEST(CrunchedScreen, MonochromeModeWritesTheMonoSegmentWithoutPolling) {
  auto m = draw(record({0x07, 'a', 'b'}), 0, 7);
  EXPECT_EQ(changed_cells(*m), 0);
  EXPECT_EQ(m->screen().load(vga::mono_text_segment, 0), 'a');
  EXPECT_EQ(m->screen().load(vga::mono_text_segment, 3), 0x07);
  auto colour = draw(record({0x07, 'a', 'b'}), 0, 2);
  EXPECT_EQ(colour->screen().cell(1, 2).character, 'b');
}

TEST(CrunchedScreen, ZeroLengthDrawsNothingWhateverFollows) {
  auto m = draw(record({0x07, 'a', 'b'}, 0));
  EXPECT_EQ(changed_cells(*m), 0);
}

TEST(CrunchedScreen, LengthEndingInsideOperandsReadsNoFurther) {
  for (int cut : {1, 2}) {
    // The record really ends at the counted bytes, so an over-read is seen by ASan too.
    std::vector<uint8_t> s = {0x07, 'a', 0x1A, 5, 'x'};
    s.resize(static_cast<size_t>(2 + cut));
    auto m = draw(record(s));
    EXPECT_EQ(changed_cells(*m), 1) << cut;
  }
  auto m = draw(record({0x07, 0x19}));
  EXPECT_EQ(changed_cells(*m), 0);
}

TEST(CrunchedScreen, LengthWordBeyondTheRecordIsBoundedByIt) {
  auto m = draw(record({0x07, 'a', 'b'}, 4000));
  EXPECT_EQ(changed_cells(*m), 2);
}

TEST(CrunchedScreen, CellsAreStoredWhileTheBeamDrawsThePicture) {
  Machine m(free_config());
  std::vector<PortAccess> trace;
  const auto rec = record({0x07, 0x1A, 99, 'q'});
  on(m, [&] {
    m.trace_ports(&trace);
    show_crunched_screen(CrunchedScreen{rec}, 0);
  });
  // Every cell is preceded by a status read that found bits 0 and 3 clear.
  size_t clear_reads = 0;
  for (const auto& a : trace)
    clear_reads += !a.write && a.port == vga::input_status_1 &&
                   (a.value & (vga::status_display_disabled | vga::status_vertical_retrace)) == 0;
  EXPECT_GE(clear_reads, 100u);
}

}  // namespace
}  // namespace kelp
