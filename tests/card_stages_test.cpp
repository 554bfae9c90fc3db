// SPDX-License-Identifier: MIT
// The card's sound path stage by stage: the engine's mix, the DAC's hold, the output filter and
// the resampler, each against what the card did.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <vector>

#include "music/card_mix.h"
#include "music/card_output.h"
#include "music/card_resampler.h"
#include "tests/support/spectrum.h"
#include "tools/gdm_writer.h"

namespace kelp {
namespace {

TEST(CardMix, DivisorByChannelCountAndBoost) {
  struct Case {
    int channels, boost, divisor;
  };
  for (const Case c :
       {Case{4, 0, 4}, Case{1, 0, 1}, Case{32, 0, 32}, Case{40, 0, 32}, Case{4, 2, 2}, Case{4, 9, 1}, Case{0, 0, 1}})
    EXPECT_EQ(card_mix_divisor(c.channels, c.boost), c.divisor) << c.channels << " channels, boost " << c.boost;
}

TEST(CardMix, QuantisesLibxmpsMixToEightBits) {
  // libxmp's mono mix puts a full-scale channel at +-4096; the engine gives it 128 / divisor steps.
  struct Case {
    int channels, volume;
    int16_t wide;
    uint8_t sample;
  };
  for (const Case c : {
           Case{4, 64, 0, 0x80},
           Case{4, 64, 4096, 0x80 + 32},
           Case{4, 64, -4096, 0x80 - 32},
           Case{4, 32, 4096, 0x80 + 16},
           Case{4, 0, 4096, 0x80},
           Case{1, 64, 4064, 0x80 + 127},
           Case{1, 64, 8192, 0xFF},
           Case{1, 64, -8192, 0x00},  // clips at the ends of the byte
           Case{4, 1, 4096, 0x80 + 1},
           Case{4, 1, 2047, 0x80},
           Case{4, 1, -2047, 0x80},       // rounds to silence
           Case{16, 64, 2048, 0x80 + 8},  // above 8 channels libxmp mixes at half volume to keep headroom
           // A step is 128 here: halves round up, on either side of silence, and whole steps stay.
           Case{4, 64, 64, 0x81},
           Case{4, 64, 63, 0x80},
           Case{4, 64, -64, 0x80},
           Case{4, 64, -65, 0x7F},
           Case{4, 64, -192, 0x7F},
           Case{4, 64, -193, 0x7E},
           Case{4, 64, 128, 0x81},
           Case{4, 64, -128, 0x7F},
       }) {
    const CardMix mix(c.channels);
    const int16_t wide[1] = {c.wide};
    uint8_t out[1] = {0};
    mix.quantise(wide, c.volume, out);
    EXPECT_EQ(out[0], c.sample) << c.channels << " channels, volume " << c.volume << ", " << c.wide;
  }
}

// A module whose first channel plays a full-scale square on a loop; `used` channels in the pan map.
std::vector<uint8_t> square_module(int used) {
  gdm::Module m;
  m.pan_map.fill(255);
  for (int i = 0; i < used; ++i) m.pan_map[static_cast<size_t>(i)] = 8;
  gdm::Sample s;
  s.name = "square";
  s.file_name = "SQUARE.RAW";
  s.loop = true;
  for (int i = 0; i < 64; ++i) s.data.push_back(i < 32 ? 0xFF : 0x00);
  m.samples.push_back(s);
  m.orders = {0};
  gdm::Pattern p;
  p.rows[0][0] = {(4 << 4) | 1, 1, 0, 0};
  if (used > 1) p.rows[1][static_cast<size_t>(used - 1)] = {0, 0, 0x0C, 0};  // so libxmp counts it as used
  m.patterns.push_back(p);
  return gdm::write_module(m);
}

TEST(CardMix, OneChannelAtFullVolumeTakesItsShareOfTheByte) {
  struct Case {
    int channels, volume;
    uint8_t low, high;
  };
  for (const Case c : {Case{4, 64, 0x80 - 32, 0x80 + 32}, Case{4, 16, 0x80 - 8, 0x80 + 8},
                       Case{2, 64, 0x80 - 64, 0x80 + 64}, Case{1, 64, 0x00, 0xFF}}) {
    const auto bytes = square_module(c.channels);
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())), 0);
    CardMix mix(c.channels);
    ASSERT_EQ(mix.start(context), 0);
    std::vector<uint8_t> out(card_mix_rate / 10);
    mix.mix(context, c.volume, out);
    const std::set<uint8_t> levels(out.begin() + 100, out.end());  // past libxmp's ramp at the note's start
    EXPECT_EQ(levels, (std::set<uint8_t>{c.low, c.high})) << c.channels << " channels, volume " << c.volume;
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
  }
}

// `seconds` of the built tune as the engine hands it to the card.
std::vector<uint8_t> tune_mix(int seconds) {
  std::ifstream in(KELP_MODULE_GDM, std::ios::binary);
  const std::vector<char> module((std::istreambuf_iterator<char>(in)), {});
  xmp_context context = xmp_create_context();
  std::vector<uint8_t> out(static_cast<size_t>(card_mix_rate) * static_cast<size_t>(seconds), card_silence);
  CardMix mix(4);
  EXPECT_EQ(xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())), 0);
  EXPECT_EQ(mix.start(context), 0);
  mix.mix(context, 64, out);
  xmp_end_player(context);
  xmp_release_module(context);
  xmp_free_context(context);
  return out;
}

TEST(CardMix, TheTuneUsesTheByteWithoutClipping) {
  const std::vector<uint8_t> out = tune_mix(20);
  const std::set<uint8_t> levels(out.begin(), out.end());
  EXPECT_LE(levels.size(), 256u);
  EXPECT_GT(levels.size(), 64u) << "the tune should span much of the byte";
  const auto clipped = std::count_if(out.begin(), out.end(), [](uint8_t s) { return s == 0 || s == 0xFF; });
  EXPECT_LT(static_cast<double>(clipped), 1e-4 * static_cast<double>(out.size()));
}

TEST(DacHold, HoldsEachMixSampleForTheDacTicksItSpans) {
  std::vector<uint8_t> mix(card_mix_rate);  // one second, in uneven blocks
  for (size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<uint8_t>(i * 7);
  DacHold hold;
  std::vector<float> dac;
  for (size_t at = 0; at < mix.size(); at += 333)
    hold.hold(std::span(mix).subspan(at, std::min<size_t>(333, mix.size() - at)), dac);
  ASSERT_NEAR(static_cast<double>(dac.size()), card_dac_rate, 1.0);
  for (size_t k = 0; k < dac.size(); ++k) {
    const size_t source = k * card_mix_rate / card_dac_rate;  // the sample playing at tick k
    ASSERT_EQ(dac[k], (static_cast<int>(mix[source]) - 128) / 128.0f) << "tick " << k;
  }
}

// The filter's gain in dB for a sine at `hz`, once it has settled.
double low_pass_gain_db(double hz) {
  LowPass filter(card_lowpass_hz, card_dac_rate);
  std::vector<float> s(card_dac_rate / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / card_dac_rate));
  filter.run(s);
  double in = 0, out = 0;
  for (size_t i = s.size() / 2; i < s.size(); ++i) {
    const double x = std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / card_dac_rate);
    in += x * x;
    out += static_cast<double>(s[i]) * s[i];
  }
  return 10 * std::log10(out / in);
}

TEST(LowPass, SecondOrderWithMinusThreeDecibelsAtItsCutOff) {
  struct Case {
    double hz, low_db, high_db;
  };
  for (const Case c : {Case{100, -0.1, 0.1}, Case{1'000, -0.2, 0.1}, Case{card_lowpass_hz / 2, -1.5, 0.0},
                       Case{card_lowpass_hz, -4.0, -2.0},        // within 1 dB of -3 dB
                       Case{2 * card_lowpass_hz, -15.0, -11.0},  // 12 dB an octave, a little more so near the top
                       Case{4 * card_lowpass_hz, -60.0, -22.0}}) {
    const double gain = low_pass_gain_db(c.hz);
    EXPECT_GE(gain, c.low_db) << c.hz << " Hz";
    EXPECT_LE(gain, c.high_db) << c.hz << " Hz";
  }
}

TEST(CardOutput, TheFilterDullsTheTunesHold) {
  // The nearest-sample 8-bit mix is bright: its steps, noise and folded images reach far above
  // what the tune plays. The card's filter takes them down.
  const std::vector<uint8_t> mix = tune_mix(12);
  DacHold hold;
  std::vector<float> held;
  hold.hold(std::span(mix).subspan(static_cast<size_t>(card_mix_rate) * 4), held);  // past the quiet opening
  std::vector<float> played = held;
  LowPass(card_lowpass_hz, card_dac_rate).run(played);
  const double before = test::share_above_db(held, card_dac_rate, 8'000);
  const double after = test::share_above_db(played, card_dac_rate, 8'000);
  EXPECT_LE(after, before - 15) << "held " << before << " dB, filtered " << after << " dB";
}

TEST(CardOutput, OnePassIsTheHoldThenTheFilter) {
  // The output stage holds and filters in one pass: block by block, after what the vector
  // already holds, it must give exactly what the two stages give one after the other.
  const std::vector<uint8_t> mix = tune_mix(2);
  DacHold hold;
  std::vector<float> expected;
  hold.hold(mix, expected);
  LowPass(card_lowpass_hz, card_dac_rate).run(expected);
  CardOutput output;
  std::vector<float> played{7.0f};
  const size_t blocks[] = {1, 2, 255, 256, 3, 1000};
  for (size_t at = 0, n = 0; at < mix.size(); ++n) {
    const size_t block = std::min(blocks[n / 8 % std::size(blocks)], mix.size() - at);
    output.play(std::span(mix).subspan(at, block), played);
    at += block;
  }
  ASSERT_EQ(played.front(), 7.0f);
  ASSERT_EQ(played.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(played[i + 1], expected[i]) << "tick " << i;
}

TEST(CardResampler, KeepsPitchAndLevelAtTheDevicesRate) {
  for (const int rate : {44'100, 48'000, 22'050}) {
    size_t fed = 0;
    CardResampler resampler(card_dac_rate, rate, [&fed](std::vector<float>& out) {
      for (int i = 0; i < 300; ++i, ++fed)
        out.push_back(0.5f * static_cast<float>(
                                 std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(fed) / card_dac_rate)));
    });
    ASSERT_TRUE(resampler.ready());
    std::vector<float> out(static_cast<size_t>(rate));
    for (size_t at = 0; at < out.size(); at += 1000)
      resampler.read(std::span(out).subspan(at, std::min<size_t>(1000, out.size() - at)));
    // Past the filter's delay: the level of the sine, and 1,000 rises through zero a second.
    double power = 0;
    int rises = 0;
    for (size_t i = out.size() / 2; i < out.size(); ++i) {
      power += static_cast<double>(out[i]) * out[i];
      rises += out[i - 1] < 0 && out[i] >= 0;
    }
    EXPECT_NEAR(std::sqrt(power / static_cast<double>(out.size() / 2)), 0.5 / std::numbers::sqrt2, 0.01) << rate;
    EXPECT_NEAR(rises, 500, 1) << rate;
    EXPECT_NEAR(static_cast<double>(fed) * rate / card_dac_rate, static_cast<double>(out.size()), 0.05 * rate);
  }
}

// Below hearing's upper limit, the output's Nyquist limit must not let the card's upper band
// fold down: a tone between that limit and 20 kHz comes out removed, not as an audible alias.
TEST(CardResampler, KeepsTheUpperBandFromFoldingIntoTheHeardOne) {
  for (const int rate : {11'025, 22'050, 32'000}) {
    const double tone_hz = (rate / 2.0 + 20'000.0) / 2;
    size_t fed = 0;
    CardResampler resampler(card_dac_rate, rate, [&](std::vector<float>& out) {
      for (int i = 0; i < 300; ++i, ++fed)
        out.push_back(0.5f * static_cast<float>(
                                 std::sin(2 * std::numbers::pi * tone_hz * static_cast<double>(fed) / card_dac_rate)));
    });
    ASSERT_TRUE(resampler.ready());
    std::vector<float> out(static_cast<size_t>(rate));
    for (size_t at = 0; at < out.size(); at += 1000)
      resampler.read(std::span(out).subspan(at, std::min<size_t>(1000, out.size() - at)));
    double power = 0;
    for (size_t i = out.size() / 2; i < out.size(); ++i) power += static_cast<double>(out[i]) * out[i];
    const double level_db = 10 * std::log10(power / static_cast<double>(out.size() / 2) / 0.125 + 1e-30);
    EXPECT_LT(level_db, -40) << rate << " Hz output, " << tone_hz << " Hz tone";
  }
}

}  // namespace
}  // namespace kelp
