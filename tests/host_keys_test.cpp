// SPDX-License-Identifier: MIT
// The keys the presenters keep from the show: told apart alike from the window's and the
// terminal's key paths, what each does to the machine, the music's gain and the screenshot.

#include "present/host_keys.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "music/output_gain.h"
#include "present/screenshot.h"
#include "present/sdl_keys.h"
#include "present/terminal_keys.h"

namespace kelp {
namespace {

std::optional<HostKey> from_terminal(const std::string& bytes) {
  TerminalKeyParser parser;
  const std::vector<TerminalKey> keys = parser.feed(bytes);
  EXPECT_EQ(keys.size(), 1u) << bytes;
  return keys.empty() ? std::nullopt : host_key_for(keys[0].press);
}

std::optional<HostKey> from_window(SDL_Scancode code, uint16_t mod) {
  SDL_Keysym k{};
  k.scancode = code;
  k.mod = mod;
  return host_key_for(key_press_for(k));
}

TEST(HostKeys, AltAndAKeyFromTheTerminalAndTheWindowAlike) {
  struct Case {
    std::string bytes;
    SDL_Scancode code;
    uint16_t mod;
    std::optional<HostKey> want;
  };
  const Case cases[] = {
      {"\x1bs", SDL_SCANCODE_S, KMOD_LALT, HostKey::screenshot},
      {"\x1bS", SDL_SCANCODE_S, KMOD_LALT | KMOD_LSHIFT, HostKey::screenshot},
      {"\x1b[115;3u", SDL_SCANCODE_S, KMOD_RALT, HostKey::screenshot},  // kitty's Alt+s
      {"\x1bp", SDL_SCANCODE_P, KMOD_LALT, HostKey::pause},
      {"\x1b=", SDL_SCANCODE_EQUALS, KMOD_LALT, HostKey::volume_up},
      {"\x1b+", SDL_SCANCODE_EQUALS, KMOD_LALT | KMOD_LSHIFT, HostKey::volume_up},
      {"\x1b-", SDL_SCANCODE_MINUS, KMOD_LALT, HostKey::volume_down},
      {"\x1bm", SDL_SCANCODE_M, KMOD_LALT, HostKey::mute},
      // Keys for the show, modifiers and all.
      {"s", SDL_SCANCODE_S, KMOD_NONE, std::nullopt},
      {"P", SDL_SCANCODE_P, KMOD_LSHIFT, std::nullopt},
      {"\x13", SDL_SCANCODE_S, KMOD_LCTRL, std::nullopt},
      {"=", SDL_SCANCODE_EQUALS, KMOD_NONE, std::nullopt},
      {"-", SDL_SCANCODE_MINUS, KMOD_NONE, std::nullopt},
      {"\x1b"
       "a",
       SDL_SCANCODE_A, KMOD_LALT, std::nullopt},
      {"\x1b", SDL_SCANCODE_ESCAPE, KMOD_NONE, std::nullopt},
      {"\x1b\r", SDL_SCANCODE_RETURN, KMOD_LALT, std::nullopt},  // the window keeps Alt+Enter itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(from_terminal(c.bytes), c.want) << c.bytes;
    EXPECT_EQ(from_window(c.code, c.mod), c.want) << c.bytes;
  }
  EXPECT_FALSE(host_key_for(KeyPress::modifier_only()).has_value());
}

class DoorSpy final : public MachineDoor {
 public:
  void post_key(KeyPress) override { ++posted; }
  void request_quit() override {}
  bool quit_requested() const override { return false; }
  void set_paused(bool p) override { pauses.push_back(p); }
  int posted = 0;
  std::vector<bool> pauses;
};

KeyPress alt(uint8_t scan) { return KeyPress::with_entry(0, scan); }

TEST(HostKeys, PauseHoldsTheMachineAndKeepsEveryKeyFromTheShowUntilResumed) {
  DoorSpy door;
  HostKeys keys(door, nullptr);
  std::string said;
  EXPECT_FALSE(keys.take(KeyPress::with_entry(' ', 0x39), nullptr, said));  // the show's
  EXPECT_TRUE(keys.take(alt(0x19), nullptr, said));
  EXPECT_TRUE(keys.paused());
  EXPECT_EQ(said, "paused (Alt+P resumes)");
  EXPECT_TRUE(keys.take(KeyPress::with_entry(' ', 0x39), nullptr, said));  // kept while paused
  EXPECT_TRUE(keys.take(KeyPress::modifier_only(), nullptr, said));
  EXPECT_TRUE(keys.take(alt(0x19), nullptr, said));
  EXPECT_FALSE(keys.paused());
  EXPECT_EQ(door.pauses, (std::vector<bool>{true, false}));
  EXPECT_FALSE(keys.take(KeyPress::with_entry(' ', 0x39), nullptr, said));
  // Without an audio device the volume keys are still the program's, and say nothing.
  for (uint8_t scan : {0x0D, 0x0C, 0x32}) {
    EXPECT_TRUE(keys.take(alt(scan), nullptr, said));
    EXPECT_EQ(said, "");
  }
  EXPECT_TRUE(keys.take(alt(0x1F), nullptr, said));
  EXPECT_EQ(said, "no picture yet for a screenshot");
  EXPECT_EQ(door.posted, 0);  // the host keys never post anything themselves
}

TEST(OutputGain, StepsClampMuteAndScaleAfterEverything) {
  OutputGain gain;
  std::vector<int16_t> samples = {32767, -32768, 1000, -1000};
  const std::vector<int16_t> as_mixed = samples;
  gain.apply(samples.data(), samples.size());
  EXPECT_EQ(samples, as_mixed);  // full: untouched, bit for bit
  EXPECT_EQ(gain.step_up(), OutputGain::full);
  EXPECT_EQ(gain.step_down(), OutputGain::full - 1);
  std::vector<int16_t> down = as_mixed;
  gain.apply(down.data(), down.size());
  EXPECT_EQ(down, (std::vector<int16_t>{26541, -26542, 810, -810}));  // 0.81 of each
  EXPECT_TRUE(gain.toggle_mute());
  EXPECT_EQ(gain.percent(), 0);
  std::vector<int16_t> muted = as_mixed;
  gain.apply(muted.data(), muted.size());
  EXPECT_EQ(muted, (std::vector<int16_t>(4, 0)));
  EXPECT_EQ(gain.step_up(), OutputGain::full);  // turning it up unmutes
  EXPECT_FALSE(gain.muted());
  for (int i = 0; i < 20; ++i) gain.step_down();
  EXPECT_EQ(gain.level(), 0);
}

// Environment variables set for one test and put back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Screenshot, PicturesFolderFromUserDirsElseTheCurrentFolder) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("kelp-home-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "config");
  ScopedEnv h("HOME", home.string());
  ScopedEnv c("XDG_CONFIG_HOME", (home / "config").string());
  struct Case {
    std::string line;
    bool make_folder;
    std::string want;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", true, (home / "Bilder").string()},
      {"XDG_PICTURES_DIR=\"" + (home / "abs").string() + "\"", true, (home / "abs").string()},
      {"XDG_PICTURES_DIR=\"$HOME/Missing\"", false, "."},  // not there: not made
      {"XDG_PICTURES_DIR=\"$HOME/\"", false, "."},         // the file's way of saying none
      {"XDG_MUSIC_DIR=\"$HOME/Music\"", false, "."},
  };
  for (const Case& k : cases) {
    std::ofstream(home / "config/user-dirs.dirs") << "# written by a test\n" << k.line << "\n";
    if (k.make_folder) std::filesystem::create_directories(k.want);
    EXPECT_EQ(pictures_folder(), k.want) << k.line;
  }

  // Two screenshots in a row: two files, 720 x 400 PNGs, neither over the other.
  std::ofstream(home / "config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  Frame frame;
  std::string error;
  const std::string first = save_screenshot(frame, error);
  ASSERT_FALSE(first.empty()) << error;
  const std::string second = save_screenshot(frame, error);
  ASSERT_FALSE(second.empty()) << error;
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(std::filesystem::path(path).parent_path(), home / "Bilder");
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("kelp-intro-", 0), 0u) << path;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path;
    EXPECT_EQ(image.width, 720u);
    EXPECT_EQ(image.height, 400u);
    png_image_free(&image);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / "Bilder"), {}), 2);  // no temporary left
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace kelp
