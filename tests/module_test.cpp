// SPDX-License-Identifier: MIT
// The module as built from assets/: both players load it alike, and it sounds like music.

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<char> built_module() {
  std::ifstream in(KELP_MODULE_GDM, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
}

TEST(BuiltModule, HeaderAsTheShowExpectsIt) {
  const auto m = built_module();
  ASSERT_GT(m.size(), 157u);
  EXPECT_LT(m.size(), 64u * 1024);
  EXPECT_EQ(std::string(m.data(), 4), "GDM\xFE");
  EXPECT_EQ(std::string(m.data() + 71, 4), "GMFS");
  const uint8_t pans[4] = {0, 15, 15, 0};
  for (int ch = 0; ch < 32; ++ch)
    EXPECT_EQ(static_cast<uint8_t>(m[81 + static_cast<size_t>(ch)]), ch < 4 ? pans[ch] : 255) << ch;
  EXPECT_EQ(m[113], 64);
}

TEST(BuiltModule, LibxmpAndLibopenmptAgree) {
  const auto m = built_module();
  xmp_context c = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(c, m.data(), static_cast<long>(m.size())), 0);
  xmp_module_info info{};
  xmp_get_module_info(c, &info);
  EXPECT_EQ(info.mod->chn, 4);
  EXPECT_EQ(info.mod->gvl, 64);
  EXPECT_LT(info.mod->xxc[0].pan, 128);  // left
  EXPECT_GT(info.mod->xxc[1].pan, 128);  // right
  EXPECT_GT(info.mod->xxc[2].pan, 128);
  EXPECT_LT(info.mod->xxc[3].pan, 128);
  ASSERT_EQ(xmp_start_player(c, 44'100, 0), 0);
  xmp_frame_info frame{};
  xmp_get_frame_info(c, &frame);
  const double xmp_seconds = frame.total_time / 1000.0;
  EXPECT_GE(xmp_seconds, 60.0);
  xmp_end_player(c);
  xmp_release_module(c);
  xmp_free_context(c);

  openmpt_module* o = openmpt_module_create_from_memory2(m.data(), m.size(), nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(openmpt_module_get_num_channels(o), 4);
  const char* type = openmpt_module_get_metadata(o, "type");
  EXPECT_STREQ(type, "gdm");
  openmpt_free_string(type);
  EXPECT_NEAR(openmpt_module_get_duration_seconds(o), xmp_seconds, 1.0);
  openmpt_module_destroy(o);
}

// Loudness over half-second windows, rendered by each player.
std::vector<double> xmp_envelope(const std::vector<char>& m, double seconds) {
  xmp_context c = xmp_create_context();
  xmp_load_module_from_memory(c, m.data(), static_cast<long>(m.size()));
  xmp_start_player(c, 44'100, 0);
  std::vector<double> env;
  std::vector<int16_t> buf(2 * 22'050);
  int longest_clip = 0, run = 0;
  for (int i = 0; i < static_cast<int>(seconds * 2); ++i) {
    xmp_play_buffer(c, buf.data(), static_cast<int>(buf.size() * 2), 0);
    double sum = 0;
    for (int16_t s : buf) {
      sum += static_cast<double>(s) * s;
      run = (s >= 32767 || s <= -32768) ? run + 1 : 0;
      longest_clip = std::max(longest_clip, run);
    }
    env.push_back(std::sqrt(sum / static_cast<double>(buf.size())));
  }
  EXPECT_LT(longest_clip, 4) << "the mix clips at full scale";
  xmp_end_player(c);
  xmp_release_module(c);
  xmp_free_context(c);
  return env;
}

std::vector<double> openmpt_envelope(const std::vector<char>& m, double seconds) {
  openmpt_module* o = openmpt_module_create_from_memory2(m.data(), m.size(), nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr);
  std::vector<double> env;
  std::vector<int16_t> buf(2 * 22'050);
  for (int i = 0; i < static_cast<int>(seconds * 2); ++i) {
    openmpt_module_read_interleaved_stereo(o, 44'100, 22'050, buf.data());
    double sum = 0;
    for (int16_t s : buf) sum += static_cast<double>(s) * s;
    env.push_back(std::sqrt(sum / static_cast<double>(buf.size())));
  }
  openmpt_module_destroy(o);
  return env;
}

TEST(BuiltModule, SoundsThroughoutAndAlikeInBothPlayers) {
  const auto m = built_module();
  const auto a = xmp_envelope(m, 62);
  const auto b = openmpt_envelope(m, 62);
  ASSERT_EQ(a.size(), b.size());
  int silent = 0;
  double correlation = 0, na = 0, nb = 0, mean_a = 0, mean_b = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    silent += a[i] < 100;
    mean_a += a[i] / static_cast<double>(a.size());
    mean_b += b[i] / static_cast<double>(b.size());
  }
  for (size_t i = 0; i < a.size(); ++i) {
    correlation += (a[i] - mean_a) * (b[i] - mean_b);
    na += (a[i] - mean_a) * (a[i] - mean_a);
    nb += (b[i] - mean_b) * (b[i] - mean_b);
  }
  EXPECT_EQ(silent, 0) << "half-seconds of silence";
  EXPECT_GT(mean_a, 1500.0);
  EXPECT_GT(correlation / std::sqrt(na * nb), 0.6) << "the players' loudness envelopes differ";
}

}  // namespace
