// SPDX-License-Identifier: MIT
// The palette operations' port sequences and their pacing.

#include "palette/palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/machine.h"
#include "console/vga_registers.h"
#include "tests/support/machine_fixture.h"

namespace kelp {
namespace {

using test::free_config;
using test::on;

struct Probe {
  std::vector<PortAccess> trace;
  size_t count(bool write, uint16_t port) const {
    size_t n = 0;
    for (const auto& a : trace) n += a.write == write && a.port == port;
    return n;
  }
};

class PaletteTest : public testing::Test {
 protected:
  void SetUp() override { reset_palette_state(); }
  Machine m{free_config()};
  Probe probe;
  void traced(const std::function<void()>& body) {
    on(m, [&] {
      m.trace_ports(&probe.trace);
      body();
      m.trace_ports(nullptr);
    });
  }
};

TEST_F(PaletteTest, SetDacColorIsFourWrites) {
  traced([] { set_dac_color(2, 10, 20, 300); });
  ASSERT_EQ(probe.trace.size(), 4u);
  const uint8_t expected[4][2] = {{0xC8, 2}, {0xC9, 10}, {0xC9, 20}, {0xC9, 300 & 0xFF}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(probe.trace[i].write);
    EXPECT_EQ(probe.trace[i].port, 0x300 + expected[i][0]);
    EXPECT_EQ(probe.trace[i].value, expected[i][1]);
  }
  EXPECT_EQ(m.screen().dac().entry(2), (DacColor{10, 20, 300 & 0x3F}));
}

TEST_F(PaletteTest, DacReadAndWriteSequences) {
  traced([] {
    int16_t r, g, b;
    dac_read(7, r, g, b);
    EXPECT_EQ(r, 42);
    dac_write(9, 1, 2, 3);
  });
  const std::vector<std::pair<bool, uint16_t>> order = {
      {true, vga::dac_read_index},  {false, vga::dac_data}, {false, vga::dac_data}, {false, vga::dac_data},
      {true, vga::dac_write_index}, {true, vga::dac_data},  {true, vga::dac_data},  {true, vga::dac_data}};
  ASSERT_EQ(probe.trace.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(probe.trace[i].write, order[i].first) << i;
    EXPECT_EQ(probe.trace[i].port, order[i].second) << i;
  }
}

TEST_F(PaletteTest, SaveStoresIndexAndComponentsOfAllEntries) {
  on(m, [&] {
    m.screen().dac().set_entry(255, {11, 12, 13});
    save_palette();
  });
  EXPECT_EQ(saved_palette.slots[0], 0);
  EXPECT_EQ(saved_palette.slots[1], 0);
  EXPECT_EQ(saved_palette.slots[4 * 7 + 2], 42);
  EXPECT_EQ(saved_palette.slots[1021], 255);
  EXPECT_EQ(saved_palette.slots[1024], 13);
}

TEST_F(PaletteTest, FadeOutAndInRestoresAndLeavesHighEntriesAlone) {
  std::array<DacColor, 256> before{};
  traced([&] {
    m.screen().dac().set_entry(100, {5, 6, 7});
    m.screen().dac().set_entry(3, {63, 1, 30});
    before = m.screen().dac().entries();
    save_palette();
    fade_out_palette(0);
    for (int e = 0; e < 64; ++e) EXPECT_EQ(m.screen().dac().entry(e), (DacColor{0, 0, 0})) << e;
    fade_in_palette();
  });
  EXPECT_EQ(m.screen().dac().entries(), before);
  for (const auto& a : probe.trace) {
    if (a.write && a.port == vga::dac_write_index) {
      EXPECT_LT(a.value, 64);
    }
  }
  EXPECT_EQ(probe.count(false, vga::input_status_1) > 0, true);
}

TEST_F(PaletteTest, FadeInNeverLowersAndWithZeroSaveChangesNothing) {
  on(m, [&] {
    const auto before = m.screen().dac().entries();
    fade_in_palette();  // nothing saved yet: every saved value is 0
    EXPECT_EQ(m.screen().dac().entries(), before);
    save_palette();
    m.screen().dac().set_entry(1, {63, 63, 63});  // above its saved (0, 0, 42)
    m.screen().dac().set_entry(2, {0, 0, 0});
    fade_in_palette();
    EXPECT_EQ(m.screen().dac().entry(1), (DacColor{63, 63, 63}));
    EXPECT_EQ(m.screen().dac().entry(2), (DacColor{0, 42, 0}));
  });
}

TEST_F(PaletteTest, FadeOutWaitsPerStepUnlessNoWaitIsOne) {
  struct Case {
    int16_t no_wait;
    bool waits;
  };
  for (const Case c : {Case{1, false}, Case{0, true}, Case{2, true}, Case{-1, true}}) {
    probe.trace.clear();
    uint64_t frames = 0;
    traced([&] {
      const uint64_t f0 = vga::frame_at(m.now_ns());
      fade_out_palette(c.no_wait);
      frames = vga::frame_at(m.now_ns()) - f0;
    });
    EXPECT_EQ(probe.count(false, vga::input_status_1) > 0, c.waits) << c.no_wait;
    if (c.waits) {
      EXPECT_GE(frames, 63u);
    }
    EXPECT_EQ(probe.count(true, vga::dac_data), 64u * 64 * 3);
  }
}

TEST_F(PaletteTest, FadeOutOfBlackStillWritesZerosAndWaits) {
  on(m, [&] {
    for (int e = 0; e < 64; ++e) m.screen().dac().set_entry(e, {0, 0, 0});
  });
  probe.trace.clear();
  traced([] { fade_out_palette(0); });
  size_t nonzero = 0;
  for (const auto& a : probe.trace)
    if (a.write && a.port == vga::dac_data && a.value != 0) ++nonzero;
  EXPECT_EQ(nonzero, 0u);
  // 64 retrace waits: count the reads that saw bit 3.
  size_t retrace_hits = 0;
  for (const auto& a : probe.trace)
    if (!a.write && a.port == vga::input_status_1 && (a.value & vga::status_vertical_retrace)) ++retrace_hits;
  EXPECT_EQ(retrace_hits, 64u);
}

}  // namespace
}  // namespace kelp
