// SPDX-License-Identifier: MIT
// The intro's own file as built, byte by byte, and the packer's refusals.

#include "packing/packed_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "music/embedded_resources.h"
#include "tools/pack.h"

namespace kelp {
namespace {

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
std::string text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

TEST(PackedFile, LayoutOfTheBuiltIntro) {
  const auto file = read_file(KELP_INTRO_FILE);
  const auto program = read_file(KELP_PROGRAM_FILE);
  const auto module = read_file(KELP_MODULE_GDM);
  const auto name_bytes = read_file(KELP_MODULE_NAME);
  const std::string module_name(name_bytes.begin(), name_bytes.end());
  ASSERT_FALSE(file.empty());
  ASSERT_FALSE(module.empty());

  // The offsets the program keeps, found by their tag.
  const auto tag = std::search(file.begin(), file.end(), resource_offsets_tag, resource_offsets_tag + 16);
  ASSERT_NE(tag, file.end());
  const auto at = static_cast<size_t>(tag - file.begin()) + 16;
  const uint32_t driver = u32(file, at), mod = u32(file, at + 4);
  EXPECT_EQ(driver, program.size());
  EXPECT_EQ(mod, driver + driver_block::size);
  // The program is unchanged but for the two offsets.
  for (size_t i = 0; i < program.size(); ++i) {
    if (i < at || i >= at + 8) {
      ASSERT_EQ(file[i], program[i]) << i;
    }
  }

  EXPECT_EQ(text(file, driver, 42), "BWSB Music and Sound Engine v1.20 (SB 2.x)");
  EXPECT_EQ(text(file, mod, 4), "GDM\xFE");
  EXPECT_TRUE(std::equal(module.begin(), module.end(), file.begin() + mod));

  const size_t dir = mod + module.size();
  EXPECT_EQ(text(file, dir, 12), std::string("SB2X.MSE\0\0\0\0", 12));
  EXPECT_EQ(u32(file, dir + 12), driver + 1);
  EXPECT_EQ(u32(file, dir + 16), driver_block::size);
  EXPECT_EQ(module_name.size(), 11u);  // 8.3
  EXPECT_EQ(text(file, dir + 20, module_name.size()), module_name);
  EXPECT_EQ(module_name.substr(8), "GDM");
  EXPECT_EQ(u32(file, dir + 32), mod + 1);
  EXPECT_EQ(u32(file, dir + 36), module.size());

  const size_t trailer = dir + 40;
  EXPECT_EQ(text(file, trailer, 10), "Pinwheeler");
  EXPECT_EQ(file[trailer + 10], 2);
  EXPECT_EQ(u32(file, trailer + 11), dir + 1);

  const size_t eof = trailer + 15;
  EXPECT_EQ(file[eof], 0x1A);
  const size_t sauce = eof + 1;
  ASSERT_EQ(file.size(), sauce + 128);
  EXPECT_EQ(text(file, sauce, 7), "SAUCE00");
  EXPECT_EQ(text(file, sauce + 7, 35), "Kelp Text/SB Loader" + std::string(16, ' '));
  EXPECT_EQ(text(file, sauce + 42, 20), "Multiple Artists    ");
  EXPECT_EQ(text(file, sauce + 62, 20), "Kelp" + std::string(16, ' '));
  EXPECT_EQ(text(file, sauce + 82, 8), "19950820");
  EXPECT_EQ(u32(file, sauce + 90), eof);
  EXPECT_EQ(file[sauce + 94], 0);
  EXPECT_EQ(file[sauce + 95], 0);
  EXPECT_EQ(u16(file, sauce + 96), 80);
  EXPECT_EQ(u16(file, sauce + 98), 25);
  EXPECT_EQ(u16(file, sauce + 100), 0);
  EXPECT_EQ(u16(file, sauce + 102), 0);
  for (size_t i = sauce + 104; i < sauce + 128; ++i) EXPECT_EQ(file[i], 0) << i - sauce;
}

TEST(Packer, NeedsExactlyOneOffsetsBlock) {
  std::vector<uint8_t> none(100, 0x90);
  EXPECT_THROW(pack::pack(none, {1, 2, 3}, "X.GDM"), std::runtime_error);
  std::vector<uint8_t> twice(200, 0);
  std::memcpy(twice.data() + 10, resource_offsets_tag, 16);
  std::memcpy(twice.data() + 100, resource_offsets_tag, 16);
  EXPECT_THROW(pack::pack(twice, {1, 2, 3}, "X.GDM"), std::runtime_error);
  std::vector<uint8_t> once(64, 0);
  std::memcpy(once.data() + 8, resource_offsets_tag, 16);
  pack::Layout l{};
  const auto out = pack::pack(once, {7, 7}, "TUNE.GDM", &l);
  EXPECT_EQ(l.driver_offset, 64u);
  EXPECT_EQ(u32(out, 24), 64u);
  EXPECT_EQ(u32(out, 28), 64u + driver_block::size);
  EXPECT_EQ(out.size(), l.total);
  EXPECT_EQ(u32(out, l.sauce_offset + 90), l.eof_mark_offset);
}

// The page's resources: the driver and the module right behind the offsets block, which
// points at them as the native program's does.
TEST(Packer, ResourcesBehindTheOffsetsBlockAlone) {
  const auto block = pack::offsets_block_alone();
  ASSERT_EQ(block.size(), sizeof(ResourceOffsets));
  EXPECT_EQ(text(block, 0, 16), std::string(resource_offsets_tag, 16));
  pack::Layout l{};
  const auto out = pack::pack(block, {7, 7}, "TUNE.GDM", &l);
  EXPECT_EQ(l.driver_offset, sizeof(ResourceOffsets));
  EXPECT_EQ(u32(out, 16), l.driver_offset);
  EXPECT_EQ(u32(out, 20), l.module_offset);
  EXPECT_EQ(text(out, l.driver_offset, 42), "BWSB Music and Sound Engine v1.20 (SB 2.x)");
}

// kelp-pack refuses a module the engine would not load: the intro would start mute.
TEST(Packer, RefusesModulesTheEngineCannotLoad) {
  const std::vector<uint8_t> good = read_file(KELP_MODULE_GDM);
  EXPECT_NO_THROW(pack::check_module(good));
  const auto with = [&](size_t at, uint32_t v) {
    auto m = good;
    for (int i = 0; i < 4; ++i) m[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return m;
  };
  auto no_signature = good;
  no_signature[71] = 'X';
  auto huge = good;
  huge.resize(module_size_limit + 1u);
  struct Case {
    const char* what;
    std::vector<uint8_t> module;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "not a GDM module"},
      {"text", std::vector<uint8_t>(300, 'a'), "not a GDM module"},
      {"second signature", no_signature, "not a GDM module"},
      {"too large", huge, "larger than the engine's limit of 16 MiB"},
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 10), "sample data outside the file"},
      {"orders far out", with(118, 0xFFFFFF00u), "order list outside"},
      {"orders in the header", with(118, 4), "order list outside"},
      {"patterns far out", with(123, 1u << 30), "patterns outside"},
      {"sample headers far out", with(128, 0xFFFFFFFFu), "sample headers outside"},
      {"message far out", with(141, 1u << 20), "message outside"},
  };
  for (const Case& c : cases) {
    try {
      pack::check_module(c.module);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace kelp
