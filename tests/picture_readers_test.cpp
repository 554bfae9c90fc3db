// SPDX-License-Identifier: MIT
// The picture readers on small files of our own: every escape sequence, BIN widths,
// XBin's variants, SAUCE records, and the errors they name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packing/sauce.h"
#include "pictures/ansi_reader.h"
#include "pictures/bin_reader.h"
#include "pictures/xbin_reader.h"

namespace kelp::pictures {
namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> with_sauce(std::vector<uint8_t> file, uint8_t data_type, uint8_t file_type,
                                std::array<uint16_t, 4> type_info, uint8_t flags) {
  sauce::Record r;
  r.title = "fixture";
  r.file_size = static_cast<uint32_t>(file.size());
  r.data_type = data_type;
  r.file_type = file_type;
  r.type_info = type_info;
  r.flags = flags;
  file.push_back(sauce::end_of_file_mark);
  const auto record = sauce::encode(r);
  file.insert(file.end(), record.begin(), record.end());
  return file;
}

art::Cell at(const Picture& p, int row, int column) {
  return p.cells.rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(column));
}

struct AnsiCase {
  const char* name;
  std::string text;
  int height;
  std::vector<std::tuple<int, int, char, uint8_t>> cells;  // row, column, character, attribute
};

class AnsiSequences : public testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiSequences, DrawTheCellsAnsiSysWould) {
  const AnsiCase& c = GetParam();
  const Picture p = read_ansi(bytes(c.text));
  EXPECT_EQ(p.cells.width, 80);
  EXPECT_EQ(p.cells.height, c.height);
  ASSERT_EQ(p.cells.rows.size(), static_cast<size_t>(c.height));
  for (const auto& [row, column, character, attribute] : c.cells) {
    const art::Cell cell = at(p, row, column);
    EXPECT_EQ(cell.character, static_cast<uint8_t>(character)) << "row " << row << " column " << column;
    EXPECT_EQ(cell.attribute, attribute) << "row " << row << " column " << column;
  }
}

const std::string esc = "\x1b[";

INSTANTIATE_TEST_SUITE_P(
    Picture, AnsiSequences,
    testing::Values(
        AnsiCase{"PlainTextIsGreyOnBlack", "ab", 1, {{0, 0, 'a', 0x07}, {0, 1, 'b', 0x07}, {0, 2, ' ', 0x07}}},
        AnsiCase{"CarriageReturnAndLineFeed", "ab\r\ncd\nx\ry", 3, {{1, 0, 'c', 0x07}, {2, 0, 'y', 0x07}}},
        AnsiCase{"TabGoesToTheNextMultipleOfEight", "a\tb\tc", 1, {{0, 8, 'b', 0x07}, {0, 16, 'c', 0x07}}},
        AnsiCase{"WrapAfterColumnEighty", std::string(80, 'x') + "y", 2, {{0, 79, 'x', 0x07}, {1, 0, 'y', 0x07}}},
        AnsiCase{"EndOfFileMarkEndsTheText",
                 "a\x1a"
                 "b",
                 1,
                 {{0, 0, 'a', 0x07}, {0, 1, ' ', 0x07}}},
        AnsiCase{"ControlGlyphsAreDrawn", "\x03\x10", 1, {{0, 0, '\x03', 0x07}, {0, 1, '\x10', 0x07}}},
        AnsiCase{"ForegroundColoursInVgaOrder",
                 esc + "31mr" + esc + "34mb" + esc + "33my",
                 1,
                 {{0, 0, 'r', 0x04}, {0, 1, 'b', 0x01}, {0, 2, 'y', 0x06}}},
        AnsiCase{"BackgroundColours", esc + "41;36mx", 1, {{0, 0, 'x', 0x43}}},
        AnsiCase{"BoldIsBright", esc + "1;32mx" + esc + "0;32my", 1, {{0, 0, 'x', 0x0A}, {0, 1, 'y', 0x02}}},
        AnsiCase{"BlinkIsBitSeven", esc + "5;44mx" + esc + "0;44my", 1, {{0, 0, 'x', 0x97}, {0, 1, 'y', 0x17}}},
        AnsiCase{"ResetAndEmptySgr",
                 esc + "1;5;31;42mx" + esc + "0my" + esc + "1;31mz" + esc + "mw",
                 1,
                 {{0, 0, 'x', 0xAC}, {0, 1, 'y', 0x07}, {0, 2, 'z', 0x0C}, {0, 3, 'w', 0x07}}},
        AnsiCase{"CodesAnsiSysDoesNotKnowChangeNothing",
                 esc + "1;5;31;41m" + esc + "22;25;27;39;49;4;8mx",
                 1,
                 {{0, 0, 'x', 0xCC}}},
        AnsiCase{"Inverse", esc + "7;31mx" + esc + "0;31my", 1, {{0, 0, 'x', 0x40}, {0, 1, 'y', 0x04}}},
        AnsiCase{"CursorPosition",
                 esc + "3;5Hx" + esc + "fy" + esc + "2;1fz",
                 3,
                 {{2, 4, 'x', 0x07}, {0, 0, 'y', 0x07}, {1, 0, 'z', 0x07}}},
        AnsiCase{"CursorForwardAndBack",
                 "a" + esc + "5Cb" + esc + "3Dc" + esc + "2Cd",
                 1,
                 {{0, 0, 'a', 0x07}, {0, 6, 'b', 0x07}, {0, 4, 'c', 0x07}, {0, 7, 'd', 0x07}}},
        AnsiCase{"CursorForwardStopsAtTheLastColumn", esc + "200Cx", 1, {{0, 79, 'x', 0x07}}},
        AnsiCase{"CursorUpAndDown",
                 esc + "3Bx" + esc + "2Ay" + esc + "9Az",
                 4,
                 {{3, 0, 'x', 0x07}, {1, 1, 'y', 0x07}, {0, 2, 'z', 0x07}}},
        AnsiCase{
            "SaveAndRestore", "ab" + esc + "s" + esc + "4;9Hx" + esc + "uc", 4, {{0, 2, 'c', 0x07}, {3, 8, 'x', 0x07}}},
        AnsiCase{"ClearScreenStartsAgain", "junk\r\nmore" + esc + "2Jx", 1, {{0, 0, 'x', 0x07}, {0, 1, ' ', 0x07}}},
        AnsiCase{"EraseToLineEndInTheCurrentColour",
                 "abcd" + esc + "2D" + esc + "44m" + esc + "K",
                 1,
                 {{0, 1, 'b', 0x07}, {0, 2, ' ', 0x17}, {0, 79, ' ', 0x17}}},
        AnsiCase{"ModesAndUnknownSequencesDrawNothing",
                 esc + "?7h" + esc + "=1lx" + esc + "1;2;3Zy",
                 1,
                 {{0, 0, 'x', 0x07}, {0, 1, 'y', 0x07}}},
        AnsiCase{"LoneEscapeDrawsNothing", "a\x1bZ", 1, {{0, 0, 'a', 0x07}, {0, 1, 'Z', 0x07}}},
        AnsiCase{"CutOffSequenceAtTheEnd", "a" + esc + "1;3", 1, {{0, 0, 'a', 0x07}}},
        AnsiCase{"MoveWithoutDrawingAddsNoRow", "a\r\n\r\n", 1, {{0, 0, 'a', 0x07}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AnsiSauce, RecordIsIgnoredAndItsFlagsRead) {
  const auto plain = read_ansi(with_sauce(bytes("ab"), sauce::data_type::character, 1, {80, 1, 0, 0}, 0));
  EXPECT_FALSE(plain.ice);
  EXPECT_EQ(plain.cells.height, 1);
  EXPECT_EQ(at(plain, 0, 2).character, ' ');  // neither the mark nor the record is drawn
  const auto ice = read_ansi(with_sauce(bytes("ab"), sauce::data_type::character, 1, {80, 1, 0, 0}, 1));
  EXPECT_TRUE(ice.ice);
  const auto narrow = read_ansi(with_sauce(bytes("abc"), sauce::data_type::character, 1, {2, 1, 0, 0}, 0));
  EXPECT_EQ(narrow.cells.width, 2);
  EXPECT_EQ(at(narrow, 1, 0).character, 'c');
}

TEST(AnsiSauce, CommentBlockIsNotDrawn) {
  auto file = bytes(
      "ab\x1a"
      "COMNT");
  file.resize(file.size() + 64, 'q');
  sauce::Record r;
  r.data_type = sauce::data_type::character;
  r.comment_lines = 1;
  const auto record = sauce::encode(r);
  file.insert(file.end(), record.begin(), record.end());
  EXPECT_EQ(sauce::content(file).size(), 2u);
}

TEST(AnsiLimits, CursorFarBelowIsAnErrorNamingTheByte) {
  try {
    read_ansi(bytes("abc" + esc + "3000B" + esc + "1000Bx"));
    FAIL() << "accepted";
  } catch (const PictureError& e) {
    EXPECT_EQ(std::string(e.what()), "byte 10: the cursor goes below row 4000");
  }
}

TEST(Sauce, RoundTripsEveryField) {
  sauce::Record r;
  r.title = "Kelp Text/SB Loader";
  r.author = "Multiple Artists";
  r.group = "Kelp";
  r.date = "19950820";
  r.file_size = 100402;
  r.data_type = 5;
  r.file_type = 40;
  r.type_info = {80, 25, 3, 4};
  r.comment_lines = 0;
  r.flags = 1;
  r.type_info_text = "IBM VGA";
  const auto encoded = sauce::encode(r);
  ASSERT_EQ(encoded.size(), sauce::record_size);
  const auto back = sauce::find(encoded);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, r.title);
  EXPECT_EQ(back->author, r.author);
  EXPECT_EQ(back->group, r.group);
  EXPECT_EQ(back->date, r.date);
  EXPECT_EQ(back->file_size, r.file_size);
  EXPECT_EQ(back->data_type, 5);
  EXPECT_EQ(back->file_type, 40);
  EXPECT_EQ(back->type_info, r.type_info);
  EXPECT_EQ(back->flags, 1);
  EXPECT_EQ(back->type_info_text, "IBM VGA");
  r.author = std::string(21, 'a');
  EXPECT_THROW(sauce::encode(r), std::runtime_error);
  EXPECT_FALSE(sauce::find(bytes("SAUCE00 but too short")));
}

TEST(Bin, WidthFromSauceOrEighty) {
  std::vector<uint8_t> pairs;
  for (int i = 0; i < 100; ++i) pairs.insert(pairs.end(), {static_cast<uint8_t>('a' + i % 26), 0x1F});
  const auto eighty = read_bin(pairs);
  EXPECT_EQ(eighty.cells.width, 80);
  EXPECT_EQ(eighty.cells.height, 2);
  EXPECT_EQ(at(eighty, 1, 0).character, 'a' + 80 % 26);
  EXPECT_EQ(at(eighty, 1, 20), blank_cell);  // the short last row is filled

  const auto forty = read_bin(with_sauce(pairs, sauce::data_type::binary_text, 20, {0, 0, 0, 0}, 1));
  EXPECT_EQ(forty.cells.width, 40);
  EXPECT_EQ(forty.cells.height, 3);
  EXPECT_TRUE(forty.ice);
  EXPECT_EQ(at(forty, 2, 19).attribute, 0x1F);
}

TEST(Bin, LastAttributeMayBeTheEndOfFileByte) {
  const auto p = read_bin(with_sauce({'x', 0x1A}, sauce::data_type::binary_text, 40, {0, 0, 0, 0}, 0));
  EXPECT_EQ(at(p, 0, 0), (art::Cell{'x', 0x1A}));
}

TEST(Bin, HalfACellIsAnError) {
  try {
    read_bin(bytes("abc"));
    FAIL();
  } catch (const PictureError& e) {
    EXPECT_EQ(std::string(e.what()), "byte 2: the data ends inside a cell");
  }
  EXPECT_THROW(read_bin({}), PictureError);
}

std::vector<uint8_t> xbin_header(int width, int height, uint8_t font_height, uint8_t flags) {
  return {'X',
          'B',
          'I',
          'N',
          0x1A,
          static_cast<uint8_t>(width),
          static_cast<uint8_t>(width >> 8),
          static_cast<uint8_t>(height),
          static_cast<uint8_t>(height >> 8),
          font_height,
          flags};
}

TEST(XBin, RawCells) {
  auto file = xbin_header(2, 2, 16, 0);
  file.insert(file.end(), {'a', 1, 'b', 2, 'c', 3, 'd', 0x84});
  const auto p = read_xbin(file);
  EXPECT_EQ(p.cells.width, 2);
  EXPECT_EQ(p.cells.height, 2);
  EXPECT_EQ(at(p, 1, 1), (art::Cell{'d', 0x84}));
  EXPECT_FALSE(p.ice);
  EXPECT_FALSE(p.palette);
  EXPECT_FALSE(p.font);
}

TEST(XBin, PaletteFontAndNonBlink) {
  auto file = xbin_header(1, 1, 8, 0x01 | 0x02 | 0x08);
  for (int i = 0; i < 48; ++i) file.push_back(static_cast<uint8_t>(i));
  for (int i = 0; i < 256 * 8; ++i) file.push_back(static_cast<uint8_t>(i * 7));
  file.insert(file.end(), {'z', 0xF1});
  const auto p = read_xbin(file);
  EXPECT_TRUE(p.ice);
  ASSERT_TRUE(p.palette);
  EXPECT_EQ((*p.palette)[47], 47);
  ASSERT_TRUE(p.font);
  EXPECT_EQ(p.font->height, 8);
  ASSERT_EQ(p.font->bits.size(), 2048u);
  EXPECT_EQ(p.font->bits[3], 21);
  EXPECT_EQ(at(p, 0, 0), (art::Cell{'z', 0xF1}));
}

TEST(XBin, EachKindOfCompressedRun) {
  auto file = xbin_header(10, 1, 16, 0x04);
  file.insert(file.end(), {0x01, 'a', 1, 'b', 2,    // two raw cells
                           0x41, 'c', 3, 4,         // character c with two attributes
                           0x82, 5, 'd', 'e', 'f',  // attribute 5 with three characters
                           0xC2, 'g', 6});          // three cells g in 6
  const auto p = read_xbin(file);
  const std::vector<art::Cell> want = {{'a', 1}, {'b', 2}, {'c', 3}, {'c', 4}, {'d', 5},
                                       {'e', 5}, {'f', 5}, {'g', 6}, {'g', 6}, {'g', 6}};
  EXPECT_EQ(p.cells.rows.at(0), want);
}

TEST(XBin, RunsCrossRows) {
  auto file = xbin_header(2, 2, 16, 0x04);
  file.insert(file.end(), {0xC3, 'x', 7});
  const auto p = read_xbin(file);
  EXPECT_EQ(at(p, 1, 1), (art::Cell{'x', 7}));
}

TEST(XBin, BadFilesNameTheByte) {
  const auto error_of = [](const std::vector<uint8_t>& file) {
    try {
      read_xbin(file);
    } catch (const PictureError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(error_of(bytes("XBIX\x1a")), "byte 0: the file ends inside the header");
  auto wrong = xbin_header(1, 1, 16, 0);
  wrong[3] = 'X';
  EXPECT_EQ(error_of(wrong), "byte 0: not an XBin file (no XBIN signature)");
  EXPECT_EQ(error_of(xbin_header(0, 1, 16, 0)), "byte 5: width 0 is not 1 to 1000");
  EXPECT_EQ(error_of(xbin_header(1, 60000, 16, 0)), "byte 7: height 60000 is not 1 to 4000");
  EXPECT_EQ(error_of(xbin_header(1, 1, 16, 0x10)), "byte 10: fonts of 512 characters are not supported");
  EXPECT_EQ(error_of(xbin_header(1, 1, 16, 0x01)), "byte 11: the file ends inside the palette");
  auto bright = xbin_header(1, 1, 16, 0x01);
  bright.insert(bright.end(), 48, 64);
  EXPECT_EQ(error_of(bright), "byte 11: palette level 64 is over 63");
  EXPECT_EQ(error_of(xbin_header(1, 1, 16, 0x02)), "byte 11: the file ends inside the font");
  auto raw = xbin_header(2, 1, 16, 0);
  raw.insert(raw.end(), {'a', 1, 'b'});
  EXPECT_EQ(error_of(raw), "byte 11: the file ends inside the cells");
  auto past = xbin_header(2, 1, 16, 0x04);
  past.insert(past.end(), {0x00, 'a', 1, 0xC1, 'c', 3});
  EXPECT_EQ(error_of(past), "byte 14: a run goes past the picture's last cell");
  auto cut = xbin_header(4, 1, 16, 0x04);
  cut.insert(cut.end(), {0x83, 7, 'a'});
  EXPECT_EQ(error_of(cut), "byte 13: the file ends inside the compressed cells");
}

}  // namespace
}  // namespace kelp::pictures
