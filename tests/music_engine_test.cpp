// SPDX-License-Identifier: MIT
// The engine over libxmp and SDL audio: its statuses, and a show that runs alike with
// music and without. SDL's dummy audio driver stands in for a sound card.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "music/embedded_resources.h"
#include "music/xmp_engine.h"
#include "packing/packed_file.h"
#include "show/show_state.h"
#include "tests/support/show_run.h"
#include "tools/gdm_layout.h"
#include "tools/pack.h"

namespace kelp {
namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// An own file laid out as the packer lays it out, around a stand-in program.
class EngineOwnFile : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    dir_ = std::filesystem::temp_directory_path() / ("kelp-engine-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::vector<uint8_t> program(3000, 0x90);
    std::memcpy(program.data() + 100, resource_offsets_tag, 16);
    packed_ = pack::pack(program, read_file(KELP_MODULE_GDM), "KELPBED.GDM", &layout_);
    resource_offsets.driver_offset = layout_.driver_offset;
    resource_offsets.module_offset = layout_.module_offset;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    resource_offsets.driver_offset = 0;
    resource_offsets.module_offset = 0;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  std::string write(const std::vector<uint8_t>& bytes, const std::string& name = "KELP.EXE") {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  int16_t load_driver(XmpEngine& e, const std::string& path) {
    return e.load_driver(path, static_cast<int32_t>(layout_.driver_offset), {22, 4096, -1, 255, 255}).status;
  }
  int16_t load_module(XmpEngine& e, const std::string& path, ModuleHeader& header) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const ModuleLoad r = e.load_module(static_cast<int16_t>(fd), static_cast<int32_t>(layout_.module_offset));
    ::close(fd);
    if (r.header_read) header = r.header;
    return r.status;
  }
  std::filesystem::path dir_;
  std::vector<uint8_t> packed_;
  pack::Layout layout_{};
};

TEST_F(EngineOwnFile, LoadsAndPlays) {
  const std::string path = write(packed_);
  XmpEngine e;
  ASSERT_EQ(load_driver(e, path), 0);
  ModuleHeader header;
  ASSERT_EQ(load_module(e, path, header), 0);
  EXPECT_EQ(count_channels(header), 4);
  EXPECT_EQ(header.bytes[113], 64);
  EXPECT_EQ(e.start_output(4, 0), e.device_rate());
  e.start_music();
  struct Case {
    int16_t asked, in_effect;
  };
  for (const Case c : {Case{63, 63}, Case{70, 64}, Case{-3, 0}, Case{1, 1}, Case{255, 1}}) {
    EXPECT_EQ(e.set_volume(c.asked), c.in_effect) << c.asked;
  }
  e.stop_music();
  e.stop_output();
  e.unload_module();
  e.free_driver();
  e.free_driver();  // at program end, after the show's own call: harmless
}

TEST_F(EngineOwnFile, FailuresGiveTheirStatus) {
  XmpEngine e;
  EXPECT_EQ(load_driver(e, (dir_ / "missing.exe").string()), 2 + 40);

  auto bad_signature = packed_;
  bad_signature[layout_.driver_offset + 5] ^= 0xFF;
  EXPECT_EQ(load_driver(e, write(bad_signature)), 11);

  const std::vector<uint8_t> stripped(packed_.begin(), packed_.begin() + layout_.driver_offset);
  EXPECT_NE(load_driver(e, write(stripped)), 0);

  ::setenv("SDL_AUDIODRIVER", "no-such-card", 1);
  EXPECT_EQ(load_driver(e, write(packed_)), 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  struct ModuleCase {
    const char* what;
    size_t byte;
    int16_t status;
  };
  for (const ModuleCase c : {ModuleCase{"no GDM mark", 0, 3}, ModuleCase{"no GMFS mark", 71, 3}}) {
    auto broken = packed_;
    broken[layout_.module_offset + c.byte] ^= 0xFF;
    const std::string path = write(broken, "BROKEN.EXE");
    XmpEngine engine;
    ASSERT_EQ(load_driver(engine, path), 0);
    ModuleHeader header;
    EXPECT_EQ(load_module(engine, path, header), c.status) << c.what;
  }
  const std::vector<uint8_t> truncated(packed_.begin(), packed_.begin() + layout_.module_offset + 2000);
  const std::string path = write(truncated, "SHORT.EXE");
  XmpEngine engine;
  ASSERT_EQ(load_driver(engine, path), 0);
  ModuleHeader header;
  EXPECT_NE(load_module(engine, path, header), 0);
}

// The packer and the engine read the header alike: a message of no length is absent
// wherever its offset points, one with a length must lie inside the module for both.
TEST_F(EngineOwnFile, PackerAndEngineAgreeOnTheMessage) {
  const auto module = read_file(KELP_MODULE_GDM);
  struct Case {
    const char* what;
    uint32_t offset, length;
    bool loads;
  };
  const Case cases[] = {
      {"no message, offset far out", 0x7FFFFF00u, 0, true},
      {"message inside", 157, 4, true},
      {"message far out", 0x7FFFFF00u, 4, false},
  };
  for (const Case& c : cases) {
    auto m = module;
    le::put_u32(m, gdm::header::message_offset, c.offset);
    le::put_u32(m, gdm::header::message_length, c.length);
    bool packed = true;
    try {
      pack::check_module(m);
    } catch (const std::runtime_error&) {
      packed = false;
    }
    EXPECT_EQ(packed, c.loads) << c.what;
    std::vector<uint8_t> program(3000, 0x90);
    std::memcpy(program.data() + 100, resource_offsets_tag, 16);
    const std::string path = write(pack::pack(program, m, "KELPBED.GDM", &layout_), "MESSAGE.EXE");
    XmpEngine engine;
    ASSERT_EQ(load_driver(engine, path), 0);
    ModuleHeader header;
    EXPECT_EQ(load_module(engine, path, header) == 0, c.loads) << c.what;
  }
}

std::vector<std::pair<std::array<uint8_t, text_page_bytes>, std::array<DacColor, 256>>> looks(
    const std::vector<Frame>& frames) {
  std::vector<std::pair<std::array<uint8_t, text_page_bytes>, std::array<DacColor, 256>>> out;
  for (const Frame& f : frames) out.emplace_back(f.text, f.dac);
  return out;
}

TEST_F(EngineOwnFile, ShowLooksTheSameWithMusicOrWithout) {
  const std::vector<ScriptedKey> keys = {{3'000'000'000, KeyPress::with_entry(' ', 0x39)}};
  NoCardEngine silent;
  const auto reference = test::run_show_headless(keys, silent, test::ten_o_clock_ns, write(packed_));

  XmpEngine engine;
  const auto with_music = test::run_show_headless(keys, engine, test::ten_o_clock_ns, write(packed_));
  EXPECT_EQ(music_on, 1);
  EXPECT_EQ(looks(with_music.frames), looks(reference.frames));

  auto broken = packed_;
  broken[layout_.module_offset] ^= 0xFF;
  std::vector<uint8_t> stripped(packed_.begin(), packed_.begin() + layout_.driver_offset);
  for (const auto& own : {broken, stripped}) {
    XmpEngine failing;
    const auto run = test::run_show_headless(keys, failing, test::ten_o_clock_ns, write(own, "OTHER.EXE"));
    EXPECT_EQ(music_on, 0);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(looks(run.frames), looks(reference.frames));
  }
}

TEST(OwnPath, FromTheEnvironmentBlock) {
  auto block = [](std::initializer_list<std::string> vars, uint8_t count, const std::string& path) {
    std::vector<uint8_t> b;
    for (const auto& v : vars) {
      b.insert(b.end(), v.begin(), v.end());
      b.push_back(0);
    }
    b.push_back(0);
    b.push_back(count);
    b.push_back(0);
    b.insert(b.end(), path.begin(), path.end());
    b.push_back(0);
    b.push_back('X');  // whatever follows the path's zero is not read
    return b;
  };
  struct Case {
    std::vector<uint8_t> env;
    std::string path;
  };
  const Case cases[] = {
      {block({"PATH=C:\\DOS", "PROMPT=$P$G"}, 1, "C:\\Kelp\\KeLp.ExE"), "C:\\Kelp\\KeLp.ExE"},
      {block({"A=1"}, 7, "D:\\INTRO.EXE"), "D:\\INTRO.EXE"},
      {block({"A=1", "B=2", "C=3"}, 1, ""), ""},
  };
  for (const Case& c : cases) {
    MachineConfig config = test::free_config();
    config.environment = c.env;
    Machine m(std::move(config));
    std::string got;
    m.run([&] { got = get_own_path(); });
    EXPECT_EQ(got, c.path);
  }
  MachineConfig config = test::free_config();
  config.program_path = "/usr/games/kelp-intro";
  Machine m(std::move(config));
  std::string got;
  m.run([&] { got = get_own_path(); });
  EXPECT_EQ(got, "/usr/games/kelp-intro");
}

}  // namespace
}  // namespace kelp
