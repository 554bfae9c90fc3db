// SPDX-License-Identifier: MIT
// The GDM writer, the song source and the sample synthesiser.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/expect_rejected.h"
#include "tools/gdm_writer.h"
#include "tools/sample_synth.h"
#include "tools/song_source.h"

namespace kelp {
namespace {

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

gdm::Module small_module() {
  gdm::Module m;
  m.title = "T";
  m.pan_map.fill(255);
  m.pan_map[0] = 0;
  m.orders = {0, 0};
  m.patterns.resize(1);
  m.patterns[0].rows[0][0] = {0x41, 1, 0x0C, 0x20};
  m.patterns[0].rows[1][3] = {0, 0, 0x0A, 0x01};
  gdm::Sample s;
  s.name = "S";
  s.data = {0x80, 0x90, 0x80, 0x70};
  s.loop = true;
  s.loop_begin = 1;
  s.c4_rate = 8363;
  s.volume = 40;
  m.samples.push_back(s);
  return m;
}

TEST(GdmWriter, LayoutOfHeaderPatternsAndSamples) {
  const auto b = gdm::write_module(small_module());
  EXPECT_EQ(b[68], 0x0D);
  EXPECT_EQ(b[70], 0x1A);
  EXPECT_EQ(b[75], 1);
  EXPECT_EQ(b[116], 3);
  const uint32_t orders = u32(b, 118);
  EXPECT_EQ(orders, 157u);
  EXPECT_EQ(b[122], 1);  // two orders
  const uint32_t pattern = u32(b, 123);
  EXPECT_EQ(pattern, orders + 2);
  const size_t length = b[pattern] | b[pattern + 1] << 8;
  // row 0: channel 0 with note, sample and effect; row 1: channel 3 effect only; 62 empty rows
  EXPECT_EQ(length, 2u + (1 + 2 + 2 + 1) + (1 + 2 + 1) + 62);
  EXPECT_EQ(b[pattern + 2], 0x60);
  EXPECT_EQ(b[pattern + 3], 0x41);
  EXPECT_EQ(b[pattern + 4], 1);
  EXPECT_EQ(b[pattern + 5], 0x0C);
  EXPECT_EQ(b[pattern + 8], 0x43);
  const uint32_t headers = u32(b, 128);
  EXPECT_EQ(headers, pattern + length);
  EXPECT_EQ(u32(b, headers + 45), 4u);
  EXPECT_EQ(u32(b, headers + 49), 1u);
  EXPECT_EQ(u32(b, headers + 53), 5u);  // a loop to the end is written as length + 1
  EXPECT_EQ(b[headers + 57], 0x05);
  EXPECT_EQ(b[headers + 58] | b[headers + 59] << 8, 8363);
  EXPECT_EQ(b[headers + 60], 40);
  EXPECT_EQ(b[headers + 61], 255);
  const uint32_t data = u32(b, 132);
  EXPECT_EQ(data, headers + 62);
  EXPECT_EQ(b.size(), data + 4u);
}

TEST(GdmWriter, RefusesWhatThePlayersReadDifferently) {
  auto m = small_module();
  m.orders = {0xFE};
  EXPECT_THROW(gdm::write_module(m), std::invalid_argument);
  m = small_module();
  m.orders = {1};
  EXPECT_THROW(gdm::write_module(m), std::invalid_argument);
  m = small_module();
  m.samples[0].loop_begin = 4;
  EXPECT_THROW(gdm::write_module(m), std::invalid_argument);
}

TEST(SampleSynth, DeterministicSilentEdgesAndSeamlessLoops) {
  const auto kick = synth::make_sample("k", "kick", {});
  EXPECT_EQ(kick.data, synth::make_sample("k", "kick", {}).data);
  EXPECT_NEAR(kick.data.front(), 128, 2);
  EXPECT_NEAR(kick.data.back(), 128, 2);
  const auto snare = synth::make_sample("s", "snare", {{"seed", 3}});
  EXPECT_NE(snare.data, synth::make_sample("s", "snare", {{"seed", 4}}).data);
  EXPECT_NEAR(snare.data.front(), 128, 2);
  EXPECT_NEAR(snare.data.back(), 128, 2);
  for (double shape : {0.0, 1.0, 2.0, 3.0}) {
    const auto w = synth::make_sample("w", "wave", {{"shape", shape}, {"period", 64}});
    ASSERT_EQ(w.data.size(), 64u);
    EXPECT_TRUE(w.loop);
    EXPECT_EQ(w.c4_rate, 16744);
    // The loop's last sample leads into the first without a step larger than the wave's own.
    int largest_step = 0;
    for (size_t i = 1; i < w.data.size(); ++i)
      largest_step = std::max(largest_step, std::abs(w.data[i] - w.data[i - 1]));
    EXPECT_LE(std::abs(w.data.front() - w.data.back()), largest_step + 1) << shape;
  }
  EXPECT_THROW(synth::make_sample("x", "flute", {}), std::invalid_argument);
  EXPECT_THROW(synth::make_sample("x", "kick", {{"pitch", 1}}), std::invalid_argument);
  EXPECT_THROW(synth::make_sample("x", "wave", {{"period", 512}}), std::invalid_argument);
}

// Checked when read, before any work: each of these would otherwise run for minutes,
// grow to gigabytes, or be narrowed into a different value.
TEST(SampleSynth, RejectsNumbersOutOfRange) {
  struct Case {
    std::string kind, parameter;
    double value;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"kick", "length", -1},  {"kick", "length", nan},    {"snare", "length", 5e9}, {"hat", "length", 2.5},
      {"wave", "period", 1e9}, {"wave", "harmonics", 1e9}, {"wave", "octave", inf},  {"kick", "volume", 300},
      {"wave", "volume", -1},  {"kick", "rate", 1e6},      {"kick", "rate", 0},      {"snare", "rate", 0},
      {"hat", "rate", 65536},  {"snare", "seed", -1},      {"kick", "decay", -inf},  {"wave", "shape", 4},
      {"snare", "noise", 2},   {"kick", "gain", nan},
  };
  for (const Case& c : cases) {
    try {
      synth::make_sample("x", c.kind, {{c.parameter, c.value}});
      ADD_FAILURE() << c.kind << " " << c.parameter << "=" << c.value << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.parameter), std::string::npos) << e.what();
    }
  }
  // The limits themselves are accepted, converted unchanged.
  EXPECT_EQ(synth::make_sample("x", "kick", {{"rate", 65535}, {"volume", 64}}).c4_rate, 65535);
  EXPECT_EQ(synth::make_sample("x", "hat", {{"rate", 1000}, {"volume", 0}}).volume, 0);
}

const char* song_header =
    "title T\nmusician M\nfile TUNE\ntempo 6\nbpm 125\nvolume 64\npan 0 15\n"
    "sample 1 \"Bass\" wave period=64\norder 0\npattern 0\n";

std::string rows(int count, const std::string& first = "C-4 01 0C30 | --- .. ....") {
  std::string s;
  for (int r = 0; r < count; ++r) {
    // Appended piece by piece: GCC 12 at -O2 warns (-Wrestrict) on "0" + std::string falsely.
    if (r < 10) s += '0';
    s += std::to_string(r);
    s += ' ';
    s += r == 0 ? first : "--- .. .... | --- .. ....";
    s += '\n';
  }
  return s;
}

TEST(SongSource, ParsesAWholeSong) {
  const song::Song s = song::parse(std::string(song_header) + rows(64, "C#5 01 0C30 | --- .. 0A01"));
  EXPECT_EQ(s.file_name, "TUNE");
  EXPECT_EQ(s.module.pan_map[1], 15);
  EXPECT_EQ(s.module.pan_map[2], 255);
  ASSERT_EQ(s.module.patterns.size(), 1u);
  EXPECT_EQ(s.module.patterns[0].rows[0][0].note, 0x52);
  EXPECT_EQ(s.module.patterns[0].rows[0][1].effect, 0x0A);
}

TEST(SongSource, ErrorsNameTheirLine) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {std::string(song_header) + rows(63), "ends before row 63"},
      {std::string(song_header) + rows(64, "H-4 01 .... | --- .. ...."), "line 11: bad note"},
      {std::string(song_header) + rows(64, "C-4 02 .... | --- .. ...."), "no sample 02"},
      {std::string(song_header) + rows(64, "C-4 01 2000 | --- .. ...."), "no such effect"},
      {"sample 1 \"x\" flute\n", "line 1: unknown sample kind"},
      {"order 0\n", "a song needs samples"},
      {"bpm 12\n", "line 1: expected a number from 32 to 255"},
      {"sample 1 \"x\" kick length=64k\n", "line 1: not a number: length=64k"},
      {"sample 1 \"x\" kick length=nan\n", "line 1: x: length must be from"},
  };
  for (const Case& c : cases) test::expect_rejected<song::SongError>(song::parse, c.text, c.message);
}

}  // namespace
}  // namespace kelp
