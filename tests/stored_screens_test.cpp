// SPDX-License-Identifier: MIT
// The two pictures as stored: decoded they give back their sources, and they keep the
// shape the show relies on.

#include "screens/stored_screens.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "console/machine.h"
#include "tests/support/machine_fixture.h"
#include "tools/art_source.h"

namespace kelp {
namespace {

art::Picture load_source(const std::string& name) {
  std::ifstream in(std::string(KELP_SOURCE_DIR) + "/assets/" + name + ".art");
  std::stringstream text;
  text << in.rdbuf();
  return art::parse_source(text.str());
}

// Draws on a screen of sentinel cells so that every written cell can be told apart.
struct Drawn {
  std::array<std::array<std::optional<TextCell>, 80>, 25> cells{};
};

Drawn draw(const CrunchedScreen& screen) {
  Machine m(test::free_config());
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) m.screen().set_cell(r, c, {0x00, 0xFF});
  m.run([&] { show_crunched_screen(screen, 0); });
  Drawn d;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const TextCell cell = m.screen().cell(r, c);
      if (!(cell.character == 0x00 && cell.attribute == 0xFF))
        d.cells[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = cell;
    }
  return d;
}

struct Picture {
  const char* name;
  const CrunchedScreen* screen;
  std::set<int> rows;
  int lowercase_cells, degree_cells;
};
std::set<int> rows_from_to(std::initializer_list<std::pair<int, int>> spans) {
  std::set<int> rows;
  for (auto [first, last] : spans)
    for (int r = first; r <= last; ++r) rows.insert(r);
  return rows;
}
const Picture pictures[] = {{"opening", &opening_screen, rows_from_to({{4, 13}, {15, 20}}), 5, 0},
                            {"backdrop", &backdrop_screen, rows_from_to({{2, 21}}), 3, 4}};

TEST(StoredScreens, DecodeToExactlyTheSourceCells) {
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.name);
    const art::Picture source = load_source(p.name);
    const Drawn d = draw(*p.screen);
    for (size_t r = 0; r < 25; ++r) {
      const auto& row = source.rows[r];
      for (size_t c = 0; c < 80; ++c) {
        if (c < row.size()) {
          ASSERT_TRUE(d.cells[r][c].has_value()) << r + 1 << "," << c + 1;
          EXPECT_EQ(d.cells[r][c]->character, row[c].character);
          EXPECT_EQ(d.cells[r][c]->attribute, row[c].attribute);
        } else {
          EXPECT_FALSE(d.cells[r][c].has_value()) << r + 1 << "," << c + 1;
        }
      }
    }
  }
}

TEST(StoredScreens, KeepTheShapeTheShowReliesOn) {
  const std::set<uint8_t> allowed = {0x20, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFE, 0xF8, '!'};
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.name);
    const CrunchedScreen& s = *p.screen;
    EXPECT_EQ(s.width(), 80);
    EXPECT_EQ(s.height(), 25);
    EXPECT_EQ(s.length(), s.stream().size());
    const auto stream = s.stream();
    ASSERT_GE(stream.size(), 3u);
    EXPECT_EQ(stream[0], 0x0F);
    EXPECT_EQ(stream[1], 0x10);
    EXPECT_EQ(stream[2], 0x18);
    // Walk the codes: whole codes to the end, 23 new lines, no blink or ignored codes.
    int new_lines = 0;
    size_t at = 0;
    while (at < stream.size()) {
      const uint8_t b = stream[at];
      EXPECT_FALSE(b >= 0x1B && b <= 0x1F) << "code " << int(b);
      new_lines += b == 0x18;
      at += b == 0x19 ? 2 : b == 0x1A ? 3 : 1;
    }
    EXPECT_EQ(at, stream.size());
    EXPECT_EQ(new_lines, 23);
    EXPECT_EQ(stream.back(), 0x18);

    const Drawn d = draw(s);
    int lowercase = 0, degrees = 0;
    for (int r = 1; r <= 25; ++r) {
      const auto& row = d.cells[static_cast<size_t>(r - 1)];
      int last = 0;
      for (int c = 1; c <= 80; ++c)
        if (row[static_cast<size_t>(c - 1)]) last = c;
      const bool drawn = last > 0;
      EXPECT_EQ(drawn, p.rows.count(r) == 1) << "row " << r;
      if (!drawn) continue;
      EXPECT_EQ(row[0]->character, 0x20) << "row " << r << " starts with a blank";
      for (int c = 1; c <= last; ++c) {
        const auto& cell = row[static_cast<size_t>(c - 1)];
        ASSERT_TRUE(cell.has_value()) << "row " << r << " has a gap at " << c;
        const uint8_t ch = cell->character;
        EXPECT_TRUE(allowed.count(ch) || (ch >= 'a' && ch <= 'z')) << "row " << r << " col " << c << ": " << int(ch);
        lowercase += (ch >= 'a' && ch <= 'z') || ch == '!';
        degrees += ch == 0xF8;
        EXPECT_EQ(cell->attribute & 0x80, 0);
      }
    }
    EXPECT_EQ(lowercase, p.lowercase_cells);
    EXPECT_EQ(degrees, p.degree_cells);
  }
}

TEST(StoredScreens, BackdropLeavesTheCreditRowAndColoursOneAndTwoAlone) {
  const Drawn d = draw(backdrop_screen);
  for (int c = 1; c <= 80; ++c) EXPECT_FALSE(d.cells[21][static_cast<size_t>(c - 1)].has_value());
  for (int c = 25; c <= 80; ++c) EXPECT_FALSE(d.cells[20][static_cast<size_t>(c - 1)].has_value());
  for (const auto& row : d.cells)
    for (const auto& cell : row) {
      if (!cell) continue;
      const int fg = cell->attribute & 0x0F, bg = (cell->attribute >> 4) & 7;
      EXPECT_TRUE(fg != 1 && fg != 2 && bg != 1 && bg != 2) << std::hex << int(cell->attribute);
    }
}

}  // namespace
}  // namespace kelp
