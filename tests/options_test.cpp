// SPDX-License-Identifier: MIT
// The command line: what each shape of argument means, and what is refused.

#include "app/options.h"

#include <gtest/gtest.h>

namespace kelp {
namespace {

TEST(Options, AcceptedCommandLines) {
  EXPECT_EQ(parse_options({}).error, "");
  const Options none = parse_options({}).options;
  EXPECT_EQ(none.presenter, PresenterChoice::automatic);
  EXPECT_EQ(none.sound, SoundMode::card);
  EXPECT_FALSE(none.record.any_output());

  const Options a = parse_options({"--terminal", "--sound", "modern", "--mute"}).options;
  EXPECT_EQ(a.presenter, PresenterChoice::terminal);
  EXPECT_EQ(a.sound, SoundMode::modern);
  EXPECT_TRUE(a.mute);

  const ParsedOptions r = parse_options({"--record=show.mp4", "--size", "1440x1080", "--fps=60", "--key-at", "4.5",
                                         "--key-at=9", "--still", "2.5:a.png", "--log", "f.jsonl", "--sound=card"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.record.video, "show.mp4");
  EXPECT_EQ(r.options.record.width, 1440);
  EXPECT_EQ(r.options.record.height, 1080);
  EXPECT_EQ(r.options.record.fps, 60);
  EXPECT_EQ(r.options.record.key_at, (std::vector<double>{4.5, 9}));
  ASSERT_EQ(r.options.record.stills.size(), 1u);
  EXPECT_EQ(r.options.record.stills[0].seconds, 2.5);
  EXPECT_EQ(r.options.record.stills[0].file, "a.png");
  EXPECT_EQ(r.options.record.log, "f.jsonl");
  EXPECT_EQ(r.options.record.start_time_ns, -1) << "the default moment";

  // Any pass of the credit lines, past the wrap; the DOS clock's time to start at.
  struct Accepted {
    std::vector<std::string> args;
    int key_after_line;
    int64_t start_time_ns;
  };
  constexpr int64_t ns_per_hundredth = 10'000'000;
  const Accepted accepted[] = {
      {{"--log", "a", "--key-after-line", "14"}, 14, -1},
      {{"--log", "a", "--key-after-line", "16"}, 16, -1},
      {{"--log", "a", "--key-after-line", "20000"}, 20'000, -1},
      {{"--log", "a", "--start-time", "00:00:00"}, 0, 0},
      {{"--log", "a", "--start-time", "12:00:01"}, 0, 4'320'100 * ns_per_hundredth},
      {{"--log", "a", "--start-time", "7:05:09.5"}, 0, 2'550'950 * ns_per_hundredth},
      {{"--log", "a", "--start-time=23:59:59.99", "--key-after-line=2"}, 2, 8'639'999 * ns_per_hundredth},
  };
  for (const Accepted& c : accepted) {
    const ParsedOptions p = parse_options(c.args);
    ASSERT_EQ(p.error, "") << c.args[3];
    EXPECT_EQ(p.options.record.key_after_line, c.key_after_line) << c.args[3];
    EXPECT_EQ(p.options.record.start_time_ns, c.start_time_ns) << c.args[3];
  }

  EXPECT_TRUE(parse_options({"--help", "--bogus-after-help-is-still-checked"}).error != "");
  EXPECT_TRUE(parse_options({"-h"}).options.help);
  EXPECT_TRUE(parse_options({"--version"}).options.version);
}

TEST(Options, RefusedCommandLinesSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--sound"}, "--sound needs a value"},
      {{"--sound", "loud"}, "--sound takes card or modern"},
      {{"--record", "a.mp4", "--size", "720"}, "--size takes"},
      {{"--record", "a.mp4", "--size", "0x0"}, "--size takes"},
      {{"--record", "a.mp4", "--size", "7680x4320"}, "from 16x16 to 3840x2160"},  // 4K at most
      {{"--record", "a.mp4", "--size", "3842x2160"}, "from 16x16 to 3840x2160"},
      {{"--record", "a.mp4", "--fps", "0"}, "--fps takes"},
      {{"--record", "a.mp4", "--fps", "30.5"}, "--fps takes"},
      {{"--log", "a", "--key-at", "nan"}, "--key-at takes"},
      {{"--log", "a", "--key-at", "-1"}, "--key-at takes"},
      {{"--log", "a", "--key-after-line", "0"}, "--key-after-line takes"},
      {{"--log", "a", "--key-after-line", "20001"}, "--key-after-line takes"},
      {{"--log", "a", "--start-time", "24:00:00"}, "--start-time takes"},
      {{"--log", "a", "--start-time", "12:60:00"}, "--start-time takes"},
      {{"--log", "a", "--start-time", "12:00:60"}, "--start-time takes"},
      {{"--log", "a", "--start-time", "12:00"}, "--start-time takes"},
      {{"--log", "a", "--start-time", "12:0:00"}, "--start-time takes"},
      {{"--log", "a", "--start-time", "123:00:00"}, "--start-time takes"},
      {{"--log", "a", "--start-time", "12:00:00.123"}, "--start-time takes"},
      {{"--log", "a", "--start-time", "12:00:00."}, "--start-time takes"},
      {{"--log", "a", "--start-time", "-1:00:00"}, "--start-time takes"},
      {{"--log", "a", "--start-time", "12:00:00x"}, "--start-time takes"},
      {{"--start-time", "12:00:00"}, "need an output"},
      {{"--log", "a", "--key-at", "3", "--key-after-line", "2"}, "exclude each other"},
      {{"--still", "a.png"}, "--still takes"},
      {{"--still", "1:"}, "--still takes"},
      {{"--lossless"}, "need an output"},
      {{"--log", "a", "--lossless"}, "shape the video"},
      {{"--record", "a.mp4", "--window"}, "do not apply"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + ' ';
    const std::string error = parse_options(c.args).error;
    EXPECT_NE(error.find(c.says), std::string::npos) << joined << "-> " << error;
  }
  EXPECT_EQ(parse_options({"--record", "a.mp4", "--size", "3840x2160"}).error, "");
}

}  // namespace
}  // namespace kelp
