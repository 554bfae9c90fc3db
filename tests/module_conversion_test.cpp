// SPDX-License-Identifier: MIT
// MOD and S3M conversion on small modules of our own: each effect mapped, notes and
// rates, channels and pans, the refusals, hostile files, and the sound checked by
// rendering both through libxmp.

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "modules/conversion.h"
#include "modules/render_compare.h"
#include "tests/support/module_fixtures.h"
#include "tools/gdm_layout.h"

namespace kelp::modules {
namespace {

using test::make_mod;
using test::make_s3m;
using test::ModCell;
using test::ModSample;
using test::S3mCell;
using test::S3mSample;

std::string joined(const Warnings& w) {
  std::string s;
  for (const auto& line : w) s += line + "\n";
  return s;
}

// A conversion's refusal: the part of its one line that says why.
void expect_refused(const std::vector<uint8_t>& file, const std::string& part, const std::string& what) {
  try {
    convert(file);
    ADD_FAILURE() << what << ": converted, expected: " << part;
  } catch (const ConversionError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(part), std::string::npos) << what << ": " << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << what << ": " << message;
  }
}

struct EffectCase {
  unsigned command, param;
  uint8_t effect, gdm_param;
  const char* warning;  // "" when mapped exactly
};

// Each case's effect on row 5, channel 3 of the file `make` builds: mapped, or named in a
// warning at its place that --strict turns into a refusal.
template <class Make>
void expect_effects(std::span<const EffectCase> cases, Make make) {
  for (const EffectCase& c : cases) {
    const std::string what = "command " + std::to_string(c.command) + ", parameter " + std::to_string(c.param);
    const auto file = make(c);
    const Conversion conv = convert(file);
    const gdm::Cell& cell = conv.module.patterns[0].rows[5][2];
    EXPECT_EQ(cell.effect, c.effect) << what;
    EXPECT_EQ(cell.param, c.gdm_param) << what;
    if (*c.warning) {
      ASSERT_EQ(conv.warnings.size(), 1u) << what << joined(conv.warnings);
      EXPECT_NE(conv.warnings[0].find("pattern 0, row 5, channel 3: "), std::string::npos) << conv.warnings[0];
      EXPECT_NE(conv.warnings[0].find(c.warning), std::string::npos) << conv.warnings[0];
      EXPECT_THROW(convert(file, {.strict = true}), ConversionError) << what;
    } else {
      EXPECT_TRUE(conv.warnings.empty()) << what << joined(conv.warnings);
    }
  }
}

TEST(ModConversion, EveryEffectMappedOrNamed) {
  const EffectCase cases[] = {
      {0x0, 0x37, gdm::effect::arpeggio, 0x37, ""},
      {0x1, 0x05, gdm::effect::porta_up, 0x05, ""},
      {0x2, 0x05, gdm::effect::porta_down, 0x05, ""},
      {0x1, 0xF0, gdm::effect::porta_up, 0xDF, "portamento speed F0"},
      {0x1, 0x00, 0, 0, ""},  // does nothing in ProTracker
      {0x3, 0x10, gdm::effect::tone_porta, 0x10, ""},
      {0x4, 0x48, gdm::effect::vibrato, 0x48, ""},
      {0x5, 0x30, gdm::effect::tone_porta_volume_slide, 0x30, ""},
      {0x5, 0x00, gdm::effect::tone_porta, 0x00, ""},
      {0x6, 0x02, gdm::effect::vibrato_volume_slide, 0x02, ""},
      {0x7, 0x44, gdm::effect::tremolo, 0x44, ""},
      {0x8, 0xC0, gdm::effect::special, 0x8C, ""},
      {0x9, 0x10, gdm::effect::sample_offset, 0x10, ""},
      {0xA, 0x0F, gdm::effect::volume_slide, 0x0F, ""},
      {0xA, 0xF0, gdm::effect::volume_slide, 0xF0, ""},
      {0xA, 0x32, gdm::effect::volume_slide, 0x30, ""},  // up wins, as in ProTracker
      {0xA, 0x00, 0, 0, ""},
      {0xB, 0x00, gdm::effect::jump_to_order, 0x00, ""},
      {0xC, 0x50, gdm::effect::set_volume, 0x40, ""},
      {0xD, 0x00, gdm::effect::pattern_break, 0x00, ""},
      {0xD, 0x12, gdm::effect::pattern_break, 0x00, "break to row 12"},
      {0xE, 0x13, gdm::effect::extended, 0x13, ""},
      {0xE, 0x23, gdm::effect::extended, 0x23, ""},
      {0xE, 0xA2, gdm::effect::extended, 0xA2, ""},
      {0xE, 0xB2, gdm::effect::extended, 0xB2, ""},
      {0xE, 0xC3, gdm::effect::extended, 0xC3, ""},
      {0xE, 0xD3, gdm::effect::extended, 0xD3, ""},
      {0xE, 0xE2, gdm::effect::extended, 0xE2, ""},
      {0xE, 0x93, gdm::effect::retrigger, 0x03, ""},
      {0xE, 0x62, 0, 0, "effect E62 has no GDM form"},
      {0xE, 0x52, 0, 0, "effect E52 has no GDM form"},
      {0xF, 0x03, gdm::effect::speed, 0x03, ""},
      {0xF, 0x90, gdm::effect::bpm, 0x90, ""},
      {0xF, 0x00, 0, 0, "F00"},
  };
  expect_effects(cases, [](const EffectCase& c) {
    return make_mod("M.K.", 4, {{5, 2, 1, 428, c.command, c.param}, {0, 3, 1, 428, 0, 0}});
  });
}

TEST(ModConversion, PeriodsBecomeNotesAndFinetuneTheRate) {
  struct Case {
    unsigned period;
    uint8_t note;
  };
  for (const Case c : {Case{428, 0x41}, Case{856, 0x31}, Case{214, 0x51}, Case{113, 0x5C}, Case{404, 0x42},
                       Case{907, 0x2C}, Case{1712, 0x21}}) {
    const Conversion conv = convert(make_mod("M.K.", 4, {{0, 0, 1, c.period, 0, 0}}));
    EXPECT_EQ(conv.module.patterns[0].rows[0][0].note, c.note) << c.period;
  }
  for (const int finetune : {-8, -1, 0, 1, 7}) {
    const auto four = convert(make_mod("M.K.", 4, {}, {ModSample{64, finetune}}));
    EXPECT_NEAR(four.module.samples[0].c4_rate, 8287 * std::exp2(finetune / 96.0), 0.51) << finetune;
    const auto eight = convert(make_mod("8CHN", 8, {}, {ModSample{64, finetune}}));
    EXPECT_NEAR(eight.module.samples[0].c4_rate, 8287 * std::exp2(finetune / 96.0), 0.51) << finetune;
  }
}

TEST(ModConversion, KindsChannelsPansAndSamples) {
  struct Case {
    const char* tag;
    int channels;
    const char* kind;
  };
  for (const Case c :
       {Case{"M.K.", 4, "M.K."}, Case{"M!K!", 4, "M!K!"}, Case{"FLT4", 4, "FLT4"}, Case{"4CHN", 4, "4CHN"},
        Case{"6CHN", 6, "6CHN"}, Case{"8CHN", 8, "8CHN"}, Case{"FLT8", 8, "FLT8"}, Case{"CD81", 8, "CD81"},
        Case{"OKTA", 8, "OKTA"}, Case{"", 4, "Soundtracker"}}) {
    const auto conv = convert(make_mod(c.tag, c.channels, {{0, static_cast<size_t>(c.channels - 1), 1, 428, 0, 0}}));
    EXPECT_EQ(conv.source, Format::mod) << c.tag;
    EXPECT_NE(conv.kind.find(c.kind), std::string::npos) << conv.kind;
    EXPECT_EQ(conv.module.samples.size(), *c.tag ? 31u : 15u) << c.tag;
    for (int ch = 0; ch < 32; ++ch) {
      const uint8_t want = ch >= c.channels ? 255 : (ch % 4 == 0 || ch % 4 == 3) ? 0 : 15;
      EXPECT_EQ(conv.module.pan_map[static_cast<size_t>(ch)], want) << c.tag << " channel " << ch;
    }
    EXPECT_EQ(conv.module.patterns[0].rows[0][static_cast<size_t>(c.channels - 1)].note, 0x41) << c.tag;
  }
  // Signed to unsigned; a loop keeps its start and nothing after its end.
  const auto conv = convert(make_mod("M.K.", 4, {}, {ModSample{64, 0, 50, 16, 32}}));
  const gdm::Sample& s = conv.module.samples[0];
  EXPECT_EQ(s.volume, 50);
  ASSERT_EQ(s.data.size(), 48u);
  EXPECT_EQ(s.data[0], 0x80);
  EXPECT_EQ(s.data[17], static_cast<uint8_t>(17 * 8) ^ 0x80);
  EXPECT_TRUE(s.loop);
  EXPECT_EQ(s.loop_begin, 16u);
}

TEST(S3mConversion, EveryEffectMappedOrNamed) {
  const auto cmd = [](char letter) { return static_cast<unsigned>(letter - '@'); };
  const EffectCase cases[] = {
      {cmd('A'), 0x04, gdm::effect::speed, 0x04, ""},
      {cmd('C'), 0x00, gdm::effect::pattern_break, 0x00, ""},
      {cmd('C'), 0x10, gdm::effect::pattern_break, 0x00, "break to row 10"},
      {cmd('D'), 0x0F, gdm::effect::volume_slide, 0x0F, ""},
      {cmd('D'), 0xF1, gdm::effect::volume_slide, 0xF1, ""},
      {cmd('E'), 0xF2, gdm::effect::porta_down, 0xF2, ""},
      {cmd('F'), 0xE2, gdm::effect::porta_up, 0xE2, ""},
      {cmd('G'), 0x20, gdm::effect::tone_porta, 0x20, ""},
      {cmd('H'), 0x46, gdm::effect::vibrato, 0x46, ""},
      {cmd('I'), 0x31, gdm::effect::tremor, 0x31, ""},
      {cmd('J'), 0x47, gdm::effect::arpeggio, 0x47, ""},
      {cmd('K'), 0x02, gdm::effect::vibrato_volume_slide, 0x02, ""},
      {cmd('L'), 0x20, gdm::effect::tone_porta_volume_slide, 0x20, ""},
      {cmd('O'), 0x08, gdm::effect::sample_offset, 0x08, ""},
      {cmd('Q'), 0x83, gdm::effect::retrigger, 0x83, ""},
      {cmd('R'), 0x44, gdm::effect::tremolo, 0x44, ""},
      {cmd('S'), 0x84, gdm::effect::special, 0x84, ""},
      {cmd('S'), 0xC2, gdm::effect::extended, 0xC2, ""},
      {cmd('S'), 0xD2, gdm::effect::extended, 0xD2, ""},
      {cmd('S'), 0xE2, gdm::effect::extended, 0xE2, ""},
      {cmd('S'), 0xB2, 0, 0, "effect SB2 has no GDM form"},
      {cmd('T'), 0x90, gdm::effect::bpm, 0x90, ""},
      {cmd('T'), 0x10, 0, 0, "tempo below 32"},
      {cmd('U'), 0x44, gdm::effect::fine_vibrato, 0x44, ""},
      {cmd('V'), 0x30, gdm::effect::global_volume, 0x30, ""},
      {cmd('X'), 0x80, gdm::effect::special, 0x8F, ""},
      {cmd('X'), 0x40, gdm::effect::special, 0x88, ""},
      {cmd('Y'), 0x44, 0, 0, "effect Y44 has no GDM form"},
      {cmd('Z'), 0x01, 0, 0, "effect Z01 has no GDM form"},
  };
  expect_effects(cases, [](const EffectCase& c) { return make_s3m({{5, 2, 0x40, 1, -1, c.command, c.param}}); });
}

TEST(S3mConversion, NotesVolumesAndJumps) {
  test::S3mOptions o;
  o.orders = {0, 254, 1, 255, 0};
  o.patterns = 2;
  const auto conv = convert(make_s3m({{0, 0, 0x40, 1, 32, 'D' - '@', 0x02},  // volume beside an effect
                                      {1, 0, 254},                           // note off
                                      {2, 1, 0x5B, 1},
                                      {3, 1, -1, 0, -1, 'B' - '@', 2}},  // to the order behind the marker
                                     {S3mSample{}}, o));
  const auto& rows = conv.module.patterns[0].rows;
  EXPECT_EQ(rows[0][0].note, 0x41);
  EXPECT_EQ(rows[0][0].volume, 32);
  EXPECT_EQ(rows[0][0].effect, gdm::effect::volume_slide);
  EXPECT_EQ(rows[1][0].volume, 0);
  EXPECT_EQ(rows[1][0].note, 0);
  EXPECT_EQ(rows[2][1].note, 0x5C);
  EXPECT_EQ(rows[3][1].param, 1);
  EXPECT_EQ(conv.module.orders, (std::vector<uint8_t>{0, 1}));
  // The volume and the effect come out as two slots in one cell.
  const auto& b = conv.bytes;
  const size_t patterns = le::u32_at(b, gdm::header::pattern_offset);
  const std::vector<uint8_t> first_cell(b.begin() + static_cast<std::ptrdiff_t>(patterns + 2),
                                        b.begin() + static_cast<std::ptrdiff_t>(patterns + 9));
  EXPECT_EQ(first_cell, (std::vector<uint8_t>{0x60, 0x41, 1, 0x2C, 32, 0x4A, 0x02}));
}

// A break to a row lands there through a copy of the next order's pattern that begins at
// that row; one into an order that a jump also reaches stays a break to row 0, named.
TEST(S3mConversion, BreaksToARowLandThere) {
  test::S3mOptions o;
  o.orders = {0, 1, 1};
  o.patterns = 2;
  std::vector<S3mCell> cells = {{3, 0, -1, 0, -1, 'C' - '@', 0x16},
                                {0, 1, 0x40, 1, -1, 0, 0, 1},
                                {16, 1, 0x47, 1, -1, 0, 0, 1},
                                {20, 2, 0x44, 1, -1, 0, 0, 1}};
  for (size_t ch = 0; ch < 3; ++ch) cells.push_back({63, ch, -1, 0, -1, 'D' - '@', 0x01, 1});
  const auto file = make_s3m(cells, {S3mSample{2000, false, false, true, 0, 2000}}, o);
  const Conversion conv = convert(file);
  EXPECT_TRUE(conv.warnings.empty()) << joined(conv.warnings);
  ASSERT_EQ(conv.module.patterns.size(), 3u);
  EXPECT_EQ(conv.module.orders, (std::vector<uint8_t>{0, 2, 1}));
  const auto& copy = conv.module.patterns[2].rows;
  EXPECT_EQ(copy[0][1].note, 0x48);
  EXPECT_EQ(copy[4][2].note, 0x45);
  EXPECT_EQ(copy[47][0].effect, gdm::effect::volume_slide);   // the last row's own effects kept
  EXPECT_EQ(copy[47][3].effect, gdm::effect::pattern_break);  // in the one channel free
  EXPECT_EQ(copy[48][0].effect, 0);
  EXPECT_EQ(conv.module.patterns[0].rows[3][0].effect, gdm::effect::pattern_break);
  EXPECT_EQ(conv.module.patterns[0].rows[3][0].param, 0);
  const Comparison c = compare(file, conv.bytes, 8);
  EXPECT_GE(c.min_correlation, 0.99) << describe(c);
  EXPECT_NEAR(c.source_seconds, c.converted_seconds, 0.05) << describe(c);

  const std::string fallback = "pattern 0, row 3, channel 1: pattern break to row 16 written as a break to row 0";
  auto full = cells;
  full.push_back({63, 3, -1, 0, -1, 'D' - '@', 0x01, 1});  // no channel left for the copy's own break
  const Conversion no_room = convert(make_s3m(full, {S3mSample{}}, o));
  EXPECT_EQ(no_room.module.orders, (std::vector<uint8_t>{0, 1, 1}));
  EXPECT_EQ(no_room.warnings, Warnings{fallback});
  cells.push_back({10, 3, -1, 0, -1, 'B' - '@', 1, 1});  // a jump into the order the break leads to
  const Conversion jumped = convert(make_s3m(cells, {S3mSample{}}, o));
  EXPECT_EQ(jumped.module.orders, (std::vector<uint8_t>{0, 1, 1}));
  EXPECT_EQ(jumped.warnings, Warnings{fallback});
}

TEST(S3mConversion, ChannelsPansHeaderAndSamples) {
  test::S3mOptions o;
  o.channel_settings = {0, 255, 8, 0x81, 3, 12};  // channel 2 unused, 4 disabled
  o.pans = std::vector<uint8_t>(32, 0);
  o.pans[4] = 0x20 | 5;
  o.global_volume = 48;
  o.speed = 4;
  o.tempo = 140;
  const auto conv = convert(make_s3m({{0, 5, 0x40, 1}, {1, 3, 0x40, 1}}, {S3mSample{}}, o));
  const auto& pans = conv.module.pan_map;
  EXPECT_EQ(std::vector<uint8_t>(pans.begin(), pans.begin() + 5), (std::vector<uint8_t>{3, 12, 5, 12, 255}));
  EXPECT_EQ(conv.module.patterns[0].rows[0][3].note, 0x41);  // channel 6 packed into the fourth
  EXPECT_TRUE(conv.module.patterns[0].rows[1][2].empty());   // the disabled channel plays nothing
  EXPECT_EQ(conv.module.global_volume, 48);
  EXPECT_EQ(conv.module.tempo, 4);
  EXPECT_EQ(conv.module.bpm, 140);

  o.stereo = false;
  const auto mono = convert(make_s3m({}, {S3mSample{}}, o));
  EXPECT_EQ(mono.module.pan_map[0], 8);
  EXPECT_EQ(mono.module.pan_map[2], 8);

  const auto samples =
      convert(make_s3m({}, {S3mSample{64, true, false, true, 8, 40, 33, 22050}, S3mSample{64, false, true}}));
  const gdm::Sample& wide = samples.module.samples[0];
  ASSERT_EQ(wide.data.size(), 40u);                      // up to the loop's end
  EXPECT_EQ(wide.data[3], static_cast<uint8_t>(7 * 8));  // the high byte of frame 3, unsigned
  EXPECT_TRUE(wide.loop);
  EXPECT_EQ(wide.loop_begin, 8u);
  EXPECT_EQ(wide.volume, 33);
  EXPECT_EQ(wide.c4_rate, 22050);
  EXPECT_EQ(samples.module.samples[1].data.size(), 64u);  // the left channel
  const std::string w = joined(samples.warnings);
  EXPECT_NE(w.find("instrument 1: 16-bit sample reduced to 8 bits"), std::string::npos) << w;
  EXPECT_NE(w.find("instrument 2: stereo sample reduced to its left channel"), std::string::npos) << w;
}

TEST(Conversion, RefusesOtherFormats) {
  std::vector<uint8_t> xm(400, 0), it(400, 0), mtm(400, 0), text(2000, 'x');
  std::memcpy(xm.data(), "Extended Module: ", 17);
  std::memcpy(it.data(), "IMPM", 4);
  std::memcpy(mtm.data(), "MTM", 3);
  test::S3mOptions adlib;
  adlib.channel_settings = {0, 16};
  expect_refused(xm, "XM module: its instruments have envelopes that GDM cannot hold: save it as S3M or MOD", "XM");
  expect_refused(it, "IT module: its instruments have envelopes that GDM cannot hold: save it as S3M or MOD", "IT");
  expect_refused(mtm, "MultiTracker module", "MTM");
  expect_refused(text, "not a MOD, S3M or GDM module", "text");
  expect_refused({}, "not a MOD, S3M or GDM module", "empty");
  expect_refused(make_s3m({}, {S3mSample{}}, adlib), "channel 2 is an AdLib channel", "AdLib channel");
  expect_refused(make_s3m({}, {S3mSample{64, false, false, false, 0, 0, 64, 8363, 2}}),
                 "instrument 1 is an AdLib instrument", "AdLib instrument");
}

TEST(Conversion, HostileFilesRefusedInOneLine) {
  const auto mod = make_mod("M.K.", 4, {{0, 0, 1, 428, 0, 0}});
  auto sample_past_end = mod;
  sample_past_end[20 + 22] = 0x7F;  // 64 KiB more sample than the file holds
  auto pattern_over_limit = mod;
  pattern_over_limit[952 + 5] = 200;
  auto pattern_missing = mod;
  pattern_missing[952 + 1] = 3;  // the file holds pattern 0 only
  auto no_song = mod;
  no_song[950] = 0;

  const auto s3m = make_s3m({{0, 0, 0x41, 1}});
  auto s3m_patterns = s3m;
  s3m_patterns[0x24] = 0x2C;  // 300 patterns
  s3m_patterns[0x25] = 0x01;
  test::S3mOptions nowhere;
  nowhere.orders = {0, 7};
  auto s3m_sample_past_end = s3m;
  const size_t instrument = size_t{le::u16_at(s3m, 0x60 + 1)} * 16;
  s3m_sample_past_end[instrument + 0x12] = 0x10;  // a megabyte long
  auto s3m_pointer_past_end = s3m;
  s3m_pointer_past_end[0x60 + 1 + 2] = 0xFF;  // the pattern at 4 MiB
  s3m_pointer_past_end[0x60 + 1 + 3] = 0xFF;
  auto s3m_row_overrun = s3m;
  const size_t pattern = size_t{le::u16_at(s3m, 0x60 + 1 + 2)} * 16;
  s3m_row_overrun[pattern] = 4;  // the packed data ends inside the first cell
  s3m_row_overrun[pattern + 1] = 0;

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* part;
  };
  const Case cases[] = {
      {"MOD sample past the end", sample_past_end, "ends inside its sample 1 data"},
      {"MOD pattern over the limit", pattern_over_limit, "names pattern 200, more than a MOD holds"},
      {"MOD pattern missing", pattern_missing, "ends inside its pattern 1"},
      {"MOD without a song", no_song, "song length 0"},
      {"MOD cut in its header", std::vector<uint8_t>(mod.begin(), mod.begin() + 1083), "not a MOD, S3M or GDM module"},
      {"S3M pattern count over the limit", s3m_patterns, "300 patterns, more than 256"},
      {"S3M order pointing nowhere", make_s3m({}, {S3mSample{}}, nowhere), "order 1 names pattern 7"},
      {"S3M sample past the end", s3m_sample_past_end, "ends inside its instrument 1 sample data"},
      {"S3M pattern past the end", s3m_pointer_past_end, "ends inside its pattern 0"},
      {"S3M row overrun", s3m_row_overrun, "pattern 0 ends inside row 0"},
      {"S3M cut in its header", std::vector<uint8_t>(s3m.begin(), s3m.begin() + 0x50), "ends inside its"},
  };
  for (const Case& c : cases) expect_refused(c.file, c.part, c.what);
}

// The converted fixtures sound as their sources do through the player we ship. The MOD's
// notes are short: its GDM loader keeps sample rates to 1/128 semitone, so a note held
// for seconds drifts out of phase with the source's PAL rate.
TEST(Conversion, SoundsAsTheSource) {
  std::vector<ModCell> tune;
  for (size_t row = 0; row < 64; ++row)
    tune.push_back({row, row % 2 * 7, 1, row % 8 ? 428u : 285u, row % 16 ? 0xAu : 0xCu, row % 16 ? 0x01u : 40});
  const auto mod = make_mod("8CHN", 8, tune, {ModSample{2000, 0, 64, 0, 2000}});
  const Comparison m = compare(mod, convert(mod).bytes, 10);
  EXPECT_GT(m.seconds_compared, 0);
  EXPECT_GT(m.loudest_db, -40);
  EXPECT_GE(m.min_correlation, 0.99) << describe(m);
  EXPECT_LT(m.max_level_difference_db, 0.5) << describe(m);
  EXPECT_NEAR(m.source_seconds, m.converted_seconds, 0.05) << describe(m);

  std::vector<S3mCell> cells;
  for (size_t row = 0; row < 64; row += 4) cells.push_back({row, row / 4 % 4, row % 8 ? 0x41 : 0x47, 1, 48});
  const auto s3m = make_s3m(cells, {S3mSample{2000, false, false, true, 0, 2000}});
  const Comparison s = compare(s3m, convert(s3m).bytes, 10);
  EXPECT_GT(s.loudest_db, -40);
  EXPECT_GE(s.min_correlation, 0.99) << describe(s);
  EXPECT_LT(s.max_level_difference_db, 0.5) << describe(s);
  EXPECT_NEAR(s.source_seconds, s.converted_seconds, 0.05) << describe(s);
}

// The show's other player reads the conversions as libxmp does: the same length, and a
// channel for each pan-map entry in use.
TEST(Conversion, LibopenmptReadsThemAlike) {
  test::S3mOptions o;
  o.orders = {0, 1, 1};
  o.patterns = 2;
  const std::vector<S3mCell> cells = {{0, 0, 0x40, 1, 32, 'D' - '@', 0x02},
                                      {3, 1, -1, 0, -1, 'C' - '@', 0x16},
                                      {1, 0, 254},
                                      {16, 2, 0x47, 1, 20, 'A' - '@', 3, 1}};
  std::vector<ModCell> tune;
  for (size_t row = 0; row < 64; ++row)
    tune.push_back({row, row % 6, 1, static_cast<unsigned>(428 - row), static_cast<unsigned>(row % 16), 0x21});
  const std::vector<std::vector<uint8_t>> sources = {make_s3m(cells, {S3mSample{}}, o),
                                                     make_mod("6CHN", 6, tune, {ModSample{}})};
  for (const auto& source : sources) {
    const Conversion c = convert(source);
    openmpt_module* m = openmpt_module_create_from_memory2(c.bytes.data(), c.bytes.size(), nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr) << c.kind;
    const int used = static_cast<int>(
        std::count_if(c.module.pan_map.begin(), c.module.pan_map.end(), [](uint8_t p) { return p != 255; }));
    EXPECT_EQ(openmpt_module_get_num_channels(m), used) << c.kind;
    EXPECT_NEAR(openmpt_module_get_duration_seconds(m), render(c.bytes, 0).song_seconds, 0.05) << c.kind;
    openmpt_module_destroy(m);
  }
}

TEST(Conversion, GdmTakenAsItIs) {
  const auto s3m = make_s3m({{0, 0, 0x41, 1}});
  const auto gdm = convert(s3m).bytes;
  const auto again = convert(gdm);
  EXPECT_EQ(again.source, Format::gdm);
  EXPECT_EQ(again.bytes, gdm);
}

}  // namespace
}  // namespace kelp::modules
