// SPDX-License-Identifier: MIT
// The live engine over libxmp and an audio device: its statuses, how it drives the device, and
// a show that runs alike with music and without. SDL's dummy audio driver stands in for a sound
// card, and a device the test pulls by hand for what reaches the speakers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <vector>

#include "music/audio_device.h"
#include "music/device_engine.h"
#include "music/embedded_resources.h"
#include "music/module_reader.h"
#include "music/sdl_audio_device.h"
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
  int16_t load_driver(DeviceEngine& e, const std::string& path) {
    return e.load_driver(path, static_cast<int32_t>(layout_.driver_offset), {22, 4096, -1, 255, 255}).status;
  }
  int16_t load_module(DeviceEngine& e, const std::string& path, ModuleHeader& header) {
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
  SdlAudioDevice device;
  DeviceEngine e(device);
  ASSERT_EQ(load_driver(e, path), 0);
  ModuleHeader header;
  ASSERT_EQ(load_module(e, path, header), 0);
  EXPECT_EQ(count_channels(header), 4);
  EXPECT_EQ(header.bytes[113], 64);
  EXPECT_EQ(e.start_output(4, 0), e.rate());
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
  SdlAudioDevice device;
  DeviceEngine e(device);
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
    SdlAudioDevice broken_device;
    DeviceEngine engine(broken_device);
    ASSERT_EQ(load_driver(engine, path), 0);
    ModuleHeader header;
    EXPECT_EQ(load_module(engine, path, header), c.status) << c.what;
  }
  const std::vector<uint8_t> truncated(packed_.begin(), packed_.begin() + layout_.module_offset + 2000);
  const std::string path = write(truncated, "SHORT.EXE");
  SdlAudioDevice short_device;
  DeviceEngine engine(short_device);
  ASSERT_EQ(load_driver(engine, path), 0);
  ModuleHeader header;
  EXPECT_NE(load_module(engine, path, header), 0);
}

// The status names the fault of this read, whatever an earlier call left in errno: only a
// handle that is not open is an invalid handle (6); an offset before the file or a file that
// ends inside the header is a read fault.
TEST_F(EngineOwnFile, ModuleReadStatusIsThisReadsOwn) {
  const std::vector<uint8_t> headless(packed_.begin(), packed_.begin() + layout_.module_offset + 20);
  const int open_fd = ::open(write(headless, "HEADLESS.EXE").c_str(), O_RDONLY);
  ASSERT_GE(open_fd, 0);
  const int closed_fd = ::open(write(packed_).c_str(), O_RDONLY);
  ::close(closed_fd);
  struct Case {
    const char* what;
    int fd;
    int32_t offset;
    int16_t status;
  };
  const auto module_at = static_cast<int32_t>(layout_.module_offset);
  for (const Case c : {Case{"offset before the file", open_fd, -1, engine_status::dos_read_fault},
                       Case{"file ends inside the header", open_fd, module_at, engine_status::dos_read_fault},
                       Case{"handle not open", closed_fd, module_at, 6}}) {
    for (const int stale : {0, EBADF, EIO}) {
      errno = stale;
      std::vector<char> bytes;
      EXPECT_EQ(read_module(c.fd, c.offset, bytes).status, c.status) << c.what << ", errno before " << stale;
    }
  }
  ::close(open_fd);
}

// A device that plays when the test pulls it, and notes how the engine drives it.
class HandPulledDevice final : public AudioDevice {
 public:
  int rate = 48'000;  // what it gives, whatever is asked; 0: no card
  int asked = 0;
  bool open_now = false, paused = true;
  int locks = 0, depth = 0;

  int open(int asked_rate, Pull p) override {
    asked = asked_rate;
    if (rate == 0) return 0;
    pull_ = std::move(p);
    open_now = true;
    paused = true;
    return rate;
  }
  void pause(bool p) override { paused = p; }
  void lock() override {
    ++locks;
    ++depth;
  }
  void unlock() override { --depth; }
  void close() override {
    open_now = false;
    pull_ = nullptr;
  }
  // What the speakers get next; silence while paused, as a real device plays.
  std::vector<int16_t> play(size_t frames) {
    std::vector<int16_t> out(2 * frames, 0);
    EXPECT_EQ(depth, 0) << "pulled while the engine holds the device";
    if (open_now && !paused) pull_(out.data(), frames);
    return out;
  }

 private:
  Pull pull_;
};

bool silent(const std::vector<int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

TEST_F(EngineOwnFile, DrivesTheDeviceAsTheShowStartsAndStops) {
  const std::string path = write(packed_);
  HandPulledDevice device;
  DeviceEngine e(device);
  ASSERT_EQ(load_driver(e, path), 0);
  EXPECT_EQ(device.asked, DeviceEngine::asked_rate);
  EXPECT_TRUE(device.open_now);
  EXPECT_TRUE(device.paused) << "silent until the show starts the output";
  ModuleHeader header;
  ASSERT_EQ(load_module(e, path, header), 0);
  EXPECT_EQ(e.start_output(4, 0), 48'000) << "the mixing rate is the device's";
  EXPECT_FALSE(device.paused);
  EXPECT_TRUE(silent(device.play(2048))) << "nothing plays before the music starts";

  struct Step {
    const char* what;
    std::function<void()> call;
    bool heard;  // the next block has sound
  };
  const Step steps[] = {
      {"start_music", [&] { e.start_music(); }, true},
      {"set_volume 0", [&] { e.set_volume(0); }, false},  // the show's fade at its end
      {"set_volume 64", [&] { e.set_volume(64); }, true},
      {"stop_music", [&] { e.stop_music(); }, false},
      {"start_music again", [&] { e.start_music(); }, true},  // from the first order
      {"unload_module", [&] { e.unload_module(); }, false},
  };
  for (const Step& s : steps) {
    const int locks = device.locks;
    s.call();
    EXPECT_GT(device.locks, locks) << s.what << " changes the mix with the device held";
    EXPECT_EQ(device.depth, 0) << s.what;
    device.play(4096);  // the card's filters settle
    EXPECT_EQ(!silent(device.play(48'000)), s.heard) << s.what;
  }
  e.stop_output();
  EXPECT_TRUE(device.paused);
  e.free_driver();
  EXPECT_FALSE(device.open_now);
  EXPECT_EQ(e.start_output(4, 0), 0) << "no driver, no output";
}

TEST_F(EngineOwnFile, NoDeviceIsNoCard) {
  HandPulledDevice device;
  device.rate = 0;
  DeviceEngine e(device);
  EXPECT_EQ(load_driver(e, write(packed_)), 1);
  EXPECT_EQ(e.start_output(4, 0), 0);
}

// The listener's pause holds the device still whenever the show has it playing, and never
// starts one the show has stopped.
TEST_F(EngineOwnFile, ThePauseHoldsTheDevice) {
  const std::string path = write(packed_);
  HandPulledDevice device;
  DeviceEngine e(device);
  ASSERT_EQ(load_driver(e, path), 0);
  e.hold_output(true);
  e.start_output(4, 0);
  EXPECT_TRUE(device.paused) << "held before the output started";
  e.hold_output(false);
  EXPECT_FALSE(device.paused);
  e.hold_output(true);
  EXPECT_TRUE(device.paused);
  e.hold_output(false);
  e.stop_output();
  e.hold_output(true);
  e.hold_output(false);
  EXPECT_TRUE(device.paused) << "the show stopped it";
}

// The listener's volume scales what the card made, after every stage of the sound path.
TEST_F(EngineOwnFile, TheListenersGainIsOnTheFinishedSamples) {
  const std::string path = write(packed_);
  auto played = [&](int steps_down, bool mute) {
    HandPulledDevice device;
    DeviceEngine e(device);
    EXPECT_EQ(load_driver(e, path), 0);
    ModuleHeader header;
    EXPECT_EQ(load_module(e, path, header), 0);
    for (int i = 0; i < steps_down; ++i) e.output_gain().step_down();
    if (mute) e.output_gain().toggle_mute();
    e.start_output(4, 0);
    e.start_music();
    std::vector<int16_t> out;
    for (int i = 0; i < 20; ++i) {
      const auto block = device.play(1024);
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  };
  const auto full = played(0, false);
  ASSERT_FALSE(silent(full));
  const auto half = played(OutputGain::full / 2, false);  // a quarter of the amplitude
  ASSERT_EQ(half.size(), full.size());
  for (size_t i = 0; i < full.size(); ++i) ASSERT_EQ(half[i], full[i] * 25 / 100) << i;
  EXPECT_TRUE(silent(played(0, true)));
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
    SdlAudioDevice device;
    DeviceEngine engine(device);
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

  SdlAudioDevice device;
  DeviceEngine engine(device);
  const auto with_music = test::run_show_headless(keys, engine, test::ten_o_clock_ns, write(packed_));
  EXPECT_EQ(music_on, 1);
  EXPECT_EQ(looks(with_music.frames), looks(reference.frames));

  auto broken = packed_;
  broken[layout_.module_offset] ^= 0xFF;
  std::vector<uint8_t> stripped(packed_.begin(), packed_.begin() + layout_.driver_offset);
  for (const auto& own : {broken, stripped}) {
    SdlAudioDevice failing_device;
    DeviceEngine failing(failing_device);
    const auto run = test::run_show_headless(keys, failing, test::ten_o_clock_ns, write(own, "OTHER.EXE"));
    EXPECT_EQ(music_on, 0);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(looks(run.frames), looks(reference.frames));
  }
}

TEST(ChannelCount, FromAModulesFileCountsOnlyThePanMapItHolds) {
  // Channels 1, 2 and 5 in use; a file that ends inside the pan map lists none past its end.
  std::vector<uint8_t> file(ModuleHeader::size + 10, 0xFF);
  for (int channel : {1, 2, 5}) file[static_cast<size_t>(ModuleHeader::pan_map_offset + channel - 1)] = 8;
  struct Case {
    size_t size;
    int16_t channels;
  };
  for (const Case c : {Case{file.size(), 3}, Case{ModuleHeader::size, 3}, Case{ModuleHeader::pan_map_offset + 4, 2},
                       Case{ModuleHeader::pan_map_offset, 0}, Case{0, 0}})
    EXPECT_EQ(count_channels(std::span(file).first(c.size)), c.channels) << c.size << " bytes";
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
