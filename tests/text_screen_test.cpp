// SPDX-License-Identifier: MIT
// Video memory and the DAC registers.

#include "console/text_screen.h"

#include <gtest/gtest.h>

#include "console/vga_registers.h"

namespace kelp {
namespace {

TEST(Dac, DefaultsOfTheTextColours) {
  const Dac dac;
  EXPECT_EQ(dac.entry(0), (DacColor{0, 0, 0}));
  EXPECT_EQ(dac.entry(1), (DacColor{0, 0, 42}));
  EXPECT_EQ(dac.entry(attribute_palette[6]), (DacColor{42, 21, 0}));  // brown through entry 20
  EXPECT_EQ(dac.entry(7), (DacColor{42, 42, 42}));
  EXPECT_EQ(dac.entry(56), (DacColor{21, 21, 21}));
  EXPECT_EQ(dac.entry(63), (DacColor{63, 63, 63}));
}

TEST(Dac, ComponentKeepsLowSixBits) {
  Dac dac;
  dac.write_write_index(5);
  dac.write_data(65);
  dac.write_data(0xFF);
  dac.write_data(0x40);
  EXPECT_EQ(dac.entry(5), (DacColor{1, 63, 0}));
}

TEST(Dac, ReadIndexAdvancesToTheNextEntryAndWraps) {
  Dac dac;
  dac.set_entry(9, {1, 2, 3});
  dac.set_entry(10, {4, 5, 6});
  dac.write_read_index(9);
  EXPECT_EQ(dac.read_data(), 1);
  EXPECT_EQ(dac.read_data(), 2);
  EXPECT_EQ(dac.read_data(), 3);
  EXPECT_EQ(dac.read_data(), 4);  // red of entry 10

  dac.set_entry(0, {7, 8, 9});
  dac.write_write_index(255);
  for (int i = 0; i < 6; ++i) dac.write_data(static_cast<uint8_t>(30 + i));
  EXPECT_EQ(dac.entry(255), (DacColor{30, 31, 32}));
  EXPECT_EQ(dac.entry(0), (DacColor{33, 34, 35}));
}

TEST(Dac, HalfWrittenTripleIsNotShown) {
  Dac dac;
  dac.write_write_index(2);
  dac.write_data(63);
  EXPECT_EQ(dac.entry(2), (DacColor{0, 42, 0}));
  dac.write_data(63);
  dac.write_data(63);
  EXPECT_EQ(dac.entry(2), (DacColor{63, 63, 63}));
}

TEST(TextScreen, ModeSetBlanksAndLoadsDefaults) {
  TextScreen s;
  s.set_cell(25, 80, {'X', 0x4F});
  s.dac().set_entry(7, {1, 1, 1});
  s.dac().set_entry(100, {9, 9, 9});
  s.set_mode(2);
  EXPECT_EQ(s.mode(), 2);
  EXPECT_EQ(s.cell(25, 80).character, 0x20);
  EXPECT_EQ(s.cell(25, 80).attribute, 0x07);
  EXPECT_EQ(s.dac().entry(7), (DacColor{42, 42, 42}));
  EXPECT_EQ(s.dac().entry(100), (DacColor{9, 9, 9}));
  EXPECT_EQ(s.cursor().row, 0);
  EXPECT_EQ(s.cursor().column, 0);
}

TEST(TextScreen, StoresOutsideTheWindowReachNothing) {
  TextScreen s;
  s.store(vga::colour_text_segment, 3998, 'Z');
  EXPECT_EQ(s.cell(25, 80).character, 'Z');
  s.store(vga::colour_text_segment, 0x8000, 'Q');
  s.store(0x1234, 0, 'Q');
  EXPECT_EQ(s.load(vga::colour_text_segment, 0x8000), 0xFF);
  EXPECT_EQ(s.cell(1, 1).character, 0x20);
  s.store(vga::mono_text_segment, 0, 'M');
  EXPECT_EQ(s.load(vga::mono_text_segment, 0), 'M');
  EXPECT_EQ(s.cell(1, 1).character, 0x20);
}

}  // namespace
}  // namespace kelp
