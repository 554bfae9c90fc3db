// SPDX-License-Identifier: MIT
// The cruncher round-trips pictures through the decoder.

#include "tools/cruncher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "console/machine.h"
#include "screens/crunched_screen.h"
#include "tests/support/expect_rejected.h"
#include "tests/support/machine_fixture.h"
#include "tools/art_source.h"

namespace kelp {
namespace {

art::Picture random_picture(std::mt19937& rng) {
  art::Picture p;
  std::uniform_int_distribution<int> len(0, 80), pick(0, 9), any(0, 255);
  const uint8_t chars[] = {0x20, 0x20, 0xDB, 0xB1, 0x03, 0x00, 'a', 0xFF, 0x1A, 0x19};
  const uint8_t attrs[] = {0x07, 0x07, 0x5D, 0x8F, 0x10, 0xF0};
  for (int r = 0; r < 25; ++r) {
    std::vector<art::Cell> row(static_cast<size_t>(len(rng)));
    art::Cell cell{0x20, 0x07};
    for (auto& c : row) {
      if (pick(rng) < 4) cell = {chars[pick(rng)], attrs[static_cast<size_t>(pick(rng)) % 6]};
      if (pick(rng) == 0) cell.character = static_cast<uint8_t>(any(rng));
      c = cell;
    }
    p.rows.push_back(std::move(row));
  }
  return p;
}

TEST(Cruncher, RandomScreensDecodeBackExactly) {
  std::mt19937 rng(1995);
  for (int i = 0; i < 40; ++i) {
    const art::Picture p = random_picture(rng);
    const auto record = art::crunch_record(p);
    Machine m(test::free_config());
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) m.screen().set_cell(r, c, {0xEE, 0xEE});
    m.run([&] { show_crunched_screen(CrunchedScreen{record}, 0); });
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        const auto& row = p.rows[static_cast<size_t>(r - 1)];
        const TextCell got = m.screen().cell(r, c);
        const art::Cell want =
            c <= static_cast<int>(row.size()) ? row[static_cast<size_t>(c - 1)] : art::Cell{0xEE, 0xEE};
        ASSERT_EQ(got.character, want.character) << i << ": " << r << "," << c;
        ASSERT_EQ(got.attribute, want.attribute) << i << ": " << r << "," << c;
      }
  }
}

std::vector<uint8_t> crunch_row(std::vector<art::Cell> row) {
  art::Picture p;
  p.rows.push_back(std::move(row));
  for (int r = 1; r < 25; ++r) p.rows.emplace_back();
  auto stream = art::crunch_stream(p);
  // Drop the opening colour codes and the 23 trailing new lines.
  return std::vector<uint8_t>(stream.begin() + 2, stream.end() - 23);
}

TEST(Cruncher, ChoosesTheShortestCoding) {
  using V = std::vector<uint8_t>;
  auto cells = [](int n, uint8_t ch, uint8_t at = 0x0F) {
    return std::vector<art::Cell>(static_cast<size_t>(n), {ch, at});
  };
  EXPECT_EQ(crunch_row(cells(1, ' ')), (V{' '}));
  EXPECT_EQ(crunch_row(cells(3, ' ')), (V{0x19, 2}));
  EXPECT_EQ(crunch_row(cells(80, 0xDB)), (V{0x1A, 79, 0xDB}));
  EXPECT_EQ(crunch_row(cells(2, 0xDB)), (V{0xDB, 0xDB}));
  EXPECT_EQ(crunch_row(cells(1, 0x03)), (V{0x1A, 0, 0x03}));  // control glyphs only as a run
  auto mixed = cells(2, 'a', 0x07);
  mixed.push_back({'b', 0x5D});
  EXPECT_EQ(crunch_row(mixed), (V{0x07, 'a', 'a', 0x0D, 0x15, 'b'}));
  auto blink = cells(1, 'x', 0x87);
  EXPECT_EQ(crunch_row(blink), (V{0x07, 0x1B, 'x'}));
}

TEST(ArtSource, ParsesLegendRowsAndPadding) {
  const std::string text = "# test\npicture 80 25\nlegend a 07\nlegend M 5D\n[chars]\n\xE2\x96\x88x\n" +
                           std::string(24, '\n') + "[attrs]\naaM\n" + std::string(24, '\n');
  const art::Picture p = art::parse_source(text);
  ASSERT_EQ(p.rows.size(), 25u);
  ASSERT_EQ(p.rows[0].size(), 3u);
  EXPECT_EQ(p.rows[0][0], (art::Cell{0xDB, 0x07}));
  EXPECT_EQ(p.rows[0][1], (art::Cell{'x', 0x07}));
  EXPECT_EQ(p.rows[0][2], (art::Cell{' ', 0x5D}));
  EXPECT_TRUE(p.rows[1].empty());
}

TEST(ArtSource, MalformedSourcesNameTheirLine) {
  const std::string rows = std::string(25, '\n');
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"legend a 07\n[chars]\n" + rows + "[attrs]\n" + rows, "missing 'picture"},
      {"picture 80 25\nlegend a 7G\n", "line 2: attribute must be a hex byte"},
      {"picture 80 25\nlegend a 07\n[chars]\nabc\n" + rows + "[attrs]\naa\n" + rows, "characters beyond"},
      {"picture 80 25\n[chars]\n" + rows + "[attrs]\nz\n" + rows, "key 'z' has no legend"},
      {"picture 80 25\nlegend a 07\n[chars]\n\n[attrs]\n" + rows, "[chars] must have 25 lines"},
      {"picture 80 25\nlegend a 07\n[chars]\n\xE2\x82\xAC\n" + rows + "[attrs]\na\n" + rows, "not in code page 437"},
      {"picture 81 25\n", "width of 1 to 80"},
  };
  for (const Case& c : cases) test::expect_rejected<art::SourceError>(art::parse_source, c.text, c.message);
}

TEST(CrunchTool, BadSourceFailsWithAMessageAndWritesNothing) {
  const auto dir = std::filesystem::temp_directory_path() / ("kelp-crunch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "bad.art") << "picture 80 25\nlegend a 07\n[chars]\n";
  const auto out = dir / "out.cpp";
  const std::string cmd = std::string(KELP_CRUNCH_TOOL) + " " + (dir / "bad.art").string() + " pic " + out.string() +
                          " 2>" + (dir / "err.txt").string();
  EXPECT_NE(std::system(cmd.c_str()), 0);
  std::ifstream err(dir / "err.txt");
  std::string message((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(message.find("[chars] must have 25 lines"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(out));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelp
