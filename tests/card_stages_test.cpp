// SPDX-License-Identifier: MIT
// The card's sound path stage by stage: the engine's mix, the DAC's hold with the output filter,
// and the resampler, each against what the card did.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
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

// `mix` played through the output stage at `rate` in uneven blocks, `count` samples; silence after the mix.
std::vector<float> played(const std::vector<uint8_t>& mix, int rate, size_t count) {
  size_t fed = 0;
  CardOutput output(rate, [&](std::span<uint8_t> block) {
    for (uint8_t& sample : block) sample = fed < mix.size() ? mix[fed++] : card_silence;
  });
  std::vector<float> out(count);
  const size_t blocks[] = {1, 2, 255, 256, 3, 1000};
  for (size_t at = 0, n = 0; at < out.size(); ++n) {
    const size_t block = std::min(blocks[n % std::size(blocks)], out.size() - at);
    output.play(std::span(out).subspan(at, block));
    at += block;
  }
  return out;
}

TEST(CardOutput, IsTheFiltersExactResponseToTheHeldLevels) {
  // Each mix sample is the DAC's level from its own start time on, so the output is a sum of
  // steps, and a 2nd-order Butterworth's step response is 1 - e^-c (cos c + sin c), with
  // c = 2 pi x cut-off x time / sqrt 2.
  std::vector<uint8_t> mix(500);
  uint32_t seed = 1;
  for (uint8_t& sample : mix) sample = static_cast<uint8_t>((seed = seed * 1'103'515'245u + 12'345u) >> 24);
  const auto step = [](double seconds) {
    const double c = 2 * std::numbers::pi * card_lowpass_hz * seconds / std::numbers::sqrt2;
    return seconds <= 0 ? 0.0 : 1 - std::exp(-c) * (std::cos(c) + std::sin(c));
  };
  for (const int rate : {40'000, 44'100, 48'000, 96'000}) {
    const size_t count = mix.size() * static_cast<size_t>(rate) / card_mix_rate;
    const std::vector<float> out = played(mix, rate, count);
    for (size_t j = 0; j < count; ++j) {
      double expected = 0, level = 0;
      for (size_t i = 0; i < mix.size(); ++i) {
        const double next = (mix[i] - 128) / 128.0;
        expected += (next - level) * step(static_cast<double>(j) / rate - static_cast<double>(i) / card_mix_rate);
        level = next;
      }
      ASSERT_NEAR(out[j], expected, 1e-6) << rate << " Hz, sample " << j;
    }
  }
}

TEST(CardOutput, MinusThreeDecibelsAtTheCutOffAndTwelveAnOctaveAbove) {
  // A full-scale sine, its gain the filter's times the hold's, sin(x) / x at x = pi f / 22,222.
  struct Case {
    int hz;
    double db;
  };
  constexpr int rate = 44'100;
  for (const Case c : {Case{1'000, -0.037}, Case{4'800, -3.010 - 0.677}, Case{9'600, -12.304 - 2.852}}) {
    std::vector<uint8_t> mix(card_mix_rate);
    for (size_t i = 0; i < mix.size(); ++i)
      mix[i] = static_cast<uint8_t>(
          128 + std::lround(127 * std::sin(2 * std::numbers::pi * c.hz * static_cast<double>(i) / card_mix_rate)));
    const std::vector<float> out = played(mix, rate, rate);
    // Its amplitude over the last half second, a whole number of its periods.
    std::complex<double> sum = 0;
    for (size_t j = rate / 2; j < out.size(); ++j)
      sum +=
          static_cast<double>(out[j]) * std::polar(1.0, -2 * std::numbers::pi * c.hz * static_cast<double>(j) / rate);
    const double amplitude = 2 * std::abs(sum) / (rate / 2);
    EXPECT_NEAR(20 * std::log10(amplitude * 128 / 127), c.db, 0.05) << c.hz << " Hz";
  }
}

TEST(CardOutput, TheFilterDullsTheTunesHold) {
  // The nearest-sample 8-bit mix is bright: its steps, noise and folded images reach far above
  // what the tune plays. The card's filter takes them down.
  constexpr int rate = 44'100;
  std::vector<uint8_t> mix = tune_mix(12);
  mix.erase(mix.begin(), mix.begin() + card_mix_rate * 4);  // past the quiet opening
  std::vector<float> held(mix.size() * rate / card_mix_rate);
  for (size_t j = 0; j < held.size(); ++j) held[j] = (mix[j * card_mix_rate / rate] - 128) / 128.0f;
  const std::vector<float> filtered = played(mix, rate, held.size());
  const double before = test::share_above_db(held, rate, 8'000);
  const double after = test::share_above_db(filtered, rate, 8'000);
  EXPECT_LE(after, before - 15) << "held " << before << " dB, filtered " << after << " dB";
}

// The rate the resampler takes the card's output from.
constexpr int from_rate = 48'000;

TEST(CardResampler, KeepsPitchAndLevelAtTheDevicesRate) {
  for (const int rate : {32'000, 22'050, 11'025}) {
    size_t fed = 0;
    CardResampler resampler(from_rate, rate, [&fed](std::vector<float>& out) {
      for (int i = 0; i < 300; ++i, ++fed)
        out.push_back(
            0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(fed) / from_rate)));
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
    EXPECT_NEAR(static_cast<double>(fed) * rate / from_rate, static_cast<double>(out.size()), 0.05 * rate);
  }
}

// Below hearing's upper limit, the output's Nyquist limit must not let the card's upper band
// fold down: a tone between that limit and 20 kHz comes out removed, not as an audible alias.
TEST(CardResampler, KeepsTheUpperBandFromFoldingIntoTheHeardOne) {
  for (const int rate : {11'025, 22'050, 32'000}) {
    const double tone_hz = (rate / 2.0 + 20'000.0) / 2;
    size_t fed = 0;
    CardResampler resampler(from_rate, rate, [&](std::vector<float>& out) {
      for (int i = 0; i < 300; ++i, ++fed)
        out.push_back(
            0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * tone_hz * static_cast<double>(fed) / from_rate)));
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
