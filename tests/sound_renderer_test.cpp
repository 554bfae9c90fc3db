// SPDX-License-Identifier: MIT
// The two sounds of the module as every output takes them from SoundRenderer: the card's, mono
// and dull; the modern, stereo and bright; both following the music volume down to silence.

#include "music/sound_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "tests/support/spectrum.h"

namespace kelp {
namespace {

constexpr int usual_rate = 44'100;  // the rate the engine asks a device for
constexpr size_t block = 1024;      // frames a callback asks for

std::vector<char> built_module() {
  std::ifstream in(KELP_MODULE_GDM, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
}

// `seconds` of the tune as interleaved stereo; `volume` gives the music volume for each block.
std::vector<int16_t> render(SoundMode mode, double seconds, const std::function<int(double at)>& volume = {},
                            int rate = usual_rate) {
  SoundRenderer renderer(mode, rate);
  EXPECT_EQ(renderer.load(built_module()), 0);
  EXPECT_TRUE(renderer.start());
  std::vector<int16_t> out(2 * static_cast<size_t>(seconds * rate));
  for (size_t at = 0; at < out.size(); at += 2 * block) {
    if (volume) renderer.set_volume(volume(static_cast<double>(at / 2) / rate));
    renderer.render(out.data() + at, std::min(block, (out.size() - at) / 2));
  }
  return out;
}

double rms(const std::vector<int16_t>& stereo, double from, double to, int rate = usual_rate) {
  double sum = 0;
  const auto first = static_cast<size_t>(from * rate) * 2, last = static_cast<size_t>(to * rate) * 2;
  for (size_t i = first; i < last; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
  return std::sqrt(sum / static_cast<double>(last - first));
}

// The share of both channels' energy above `hz`, in dB, from `from` seconds on.
double share_above_db(const std::vector<int16_t>& stereo, double from, double hz) {
  test::Energy energy;
  for (size_t channel = 0; channel < 2; ++channel) {
    std::vector<float> mono;
    for (size_t i = static_cast<size_t>(from * usual_rate) * 2 + channel; i < stereo.size(); i += 2)
      mono.push_back(stereo[i]);
    test::add_energy(mono, usual_rate, hz, energy);
  }
  return energy.share_db();
}

TEST(SoundRenderer, CardIsMonoAndDullerThanModernStereo) {
  const auto card = render(SoundMode::card, 12.0);
  const auto modern = render(SoundMode::modern, 12.0);
  size_t card_differ = 0, modern_differ = 0;
  for (size_t i = 0; i < card.size(); i += 2) {
    card_differ += card[i] != card[i + 1];
    modern_differ += modern[i] != modern[i + 1];
  }
  EXPECT_EQ(card_differ, 0u) << "the card has one channel";
  EXPECT_GT(modern_differ, card.size() / 4) << "the module's panning spreads the channels";
  EXPECT_GT(rms(card, 1, 12), 1000) << "the card plays the tune";

  // Past the quiet opening, where the card's own noise is most of what it has up there. The tune's
  // energy above 8 kHz lies mostly at 8 to 10 kHz, where the card's filter takes 9 to 12 dB off;
  // the nearest-sample mix adds some back. Measured: 8 to 10 dB on every stretch of the tune.
  const double card_share = share_above_db(card, 4, 8'000), modern_share = share_above_db(modern, 4, 8'000);
  EXPECT_LE(card_share, modern_share - 7) << "card " << card_share << " dB, modern " << modern_share << " dB";
}

TEST(SoundRenderer, TheClosingRampEndsNearSilenceInBothModes) {
  // Loud for four seconds, then the closing's steps 63..1 one a frame, then volume 1.
  const auto ramp = [](double at) { return at < 4 ? 64 : std::max(1, 63 - static_cast<int>((at - 4) * 70.086)); };
  for (const SoundMode mode : {SoundMode::card, SoundMode::modern}) {
    const auto sound = render(mode, 6.0, ramp);
    const double loud = rms(sound, 2, 4), end = rms(sound, 5.3, 6);
    EXPECT_LT(end, loud / 30) << (mode == SoundMode::card ? "card" : "modern") << ": " << end << " against " << loud;
  }
}

TEST(SoundRenderer, TheCardSoundsAlikeAtEveryDevicesRate) {
  // Above 40 kHz the card's output is sampled directly; below, libsoxr takes it down. Either
  // way the tune keeps its level and its pace: each tenth of a second is as loud at every rate.
  const auto levels = [](int rate) {
    const std::vector<int16_t> sound = render(SoundMode::card, 8.0, {}, rate);
    std::vector<double> db;
    for (int tenth = 10; tenth < 80; ++tenth)  // + 1 keeps the silent opening finite
      db.push_back(20 * std::log10(rms(sound, tenth / 10.0, (tenth + 1) / 10.0, rate) + 1));
    return db;
  };
  const std::vector<double> usual = levels(usual_rate);
  for (const int rate : {11'025, 22'050, 32'000, 48'000, 96'000}) {
    const std::vector<double> other = levels(rate);
    ASSERT_EQ(other.size(), usual.size());
    for (size_t i = 0; i < usual.size(); ++i)
      ASSERT_NEAR(other[i], usual[i], 1.0) << rate << " Hz, from " << 1 + 0.1 * static_cast<double>(i) << " s";
  }
}

TEST(SoundRenderer, SilentUntilStartedAndAfterStopping) {
  for (const SoundMode mode : {SoundMode::card, SoundMode::modern}) {
    SoundRenderer renderer(mode, usual_rate);
    ASSERT_EQ(renderer.load(built_module()), 0);
    std::vector<int16_t> out(2 * block, 1);
    renderer.render(out.data(), block);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size()));
    ASSERT_TRUE(renderer.start());
    for (int i = 0; i < 100; ++i) renderer.render(out.data(), block);
    EXPECT_NE(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size()));
    renderer.stop();
    renderer.render(out.data(), block);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size()));
    ASSERT_TRUE(renderer.start()) << "plays again from the start";
  }
}

}  // namespace
}  // namespace kelp
