// SPDX-License-Identifier: MIT
// An independent reading of the same files: ansilove draws each piece, and draws the
// cells our reader made of it (as a plain BIN); the two pictures must agree cell by cell.
// The real pieces are read from the shared folder beside the source tree, never copied.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "packing/sauce.h"
#include "pictures/read_picture.h"
#include "tools/input_file.h"

namespace kelp::pictures {
namespace {

namespace fs = std::filesystem;

constexpr int glyph_width = 8, glyph_height = 16;

fs::path realart_dir() {
  if (const char* dir = std::getenv("KELP_REALART_DIR")) return dir;
  return fs::path(KELP_SOURCE_DIR) / ".." / "shared" / "realart";
}

bool have_ansilove() { return std::system("command -v ansilove >/dev/null 2>&1") == 0; }

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

Image read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Image out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return {};
  return out;
}

Image ansilove(const fs::path& input, const std::string& options, const fs::path& output) {
  const std::string command = "ansilove -q " + options + " -o '" + output.string() + "' '" + input.string() + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "failed: " << command;
  return read_png(output);
}

void write_bin(const Picture& p, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& row : p.cells.rows)
    for (const art::Cell& c : row) out.put(static_cast<char>(c.character)).put(static_cast<char>(c.attribute));
}

// The cells where the two pictures differ, "row,column" counted from 1, the first few.
std::string differing_cells(const Image& a, const Image& b) {
  std::string cells;
  int shown = 0;
  for (int row = 0; row < a.height / glyph_height; ++row)
    for (int column = 0; column < a.width / glyph_width; ++column) {
      bool same = true;
      for (int y = 0; y < glyph_height && same; ++y)
        for (int x = 0; x < glyph_width && same; ++x) {
          const size_t at = static_cast<size_t>((row * glyph_height + y) * a.width + column * glyph_width + x);
          same = a.pixels[at] == b.pixels[at];
        }
      if (!same && shown++ < 8) {
        cells += ' ';
        cells += std::to_string(row + 1);
        cells += ',';
        cells += std::to_string(column + 1);
      }
    }
  return cells;
}

// Draws `piece` with ansilove and our cells of it, and compares.
void expect_same_as_ansilove(const fs::path& piece, const Picture& ours, const fs::path& work) {
  const std::string bytes = tools::read_input_file(piece.string());
  const auto record = sauce::find(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  const fs::path cells = work / "ours.bin";
  write_bin(ours, cells);
  // The piece as its SAUCE record asks; our cells with the same letter spacing and the
  // colour mode that we read.
  const Image theirs = ansilove(piece, "-S", work / "theirs.png");
  const bool nine_dots = record && ((record->flags >> 1) & 3) == 2;
  const Image mine =
      ansilove(cells, "-c " + std::to_string(ours.cells.width) + (nine_dots ? " -b 9" : "") + (ours.ice ? " -i" : ""),
               work / "ours.png");
  ASSERT_GT(theirs.width, 0);
  ASSERT_EQ(theirs.width, mine.width) << piece;
  ASSERT_EQ(theirs.height, mine.height) << piece << ": ansilove sees " << theirs.height / glyph_height
                                        << " rows, we read " << ours.cells.height;
  EXPECT_EQ(differing_cells(theirs, mine), "") << piece << ": cells that differ (row,column)";
}

class AnsiloveAgrees : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_ansilove()) GTEST_SKIP() << "ansilove is not installed";
    work_ = fs::temp_directory_path() / ("kelp-ansilove-" + std::to_string(::getpid()));
    fs::create_directories(work_);
  }
  void TearDown() override {
    if (!work_.empty()) fs::remove_all(work_);
  }
  fs::path work_;
};

TEST_F(AnsiloveAgrees, OnTheRealPieces) {
  const fs::path dir = realart_dir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no real pieces at " << dir;
  int pieces = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".ans") continue;
    ++pieces;
    SCOPED_TRACE(entry.path().string());
    expect_same_as_ansilove(entry.path(), read_picture(entry.path().string()), work_);
  }
  EXPECT_GT(pieces, 0);
}

// Small pieces of our own, one for each thing a reader can get wrong, iCE among them.
// Two sequences are left out on purpose: ansilove moves a TAB on by eight columns and
// ignores erase-to-line-end, where ANSI.SYS goes to the next tab stop and erases.
TEST_F(AnsiloveAgrees, OnOurFixtures) {
  const std::string esc = "\x1b[";
  const std::vector<std::pair<std::string, std::string>> fixtures = {
      {"colours", esc + "0;1;31;44mbright red on blue" + esc + "0;32;47m green on grey" + esc + "0m\r\nnext"},
      {"blink", esc + "5;1;33;41m blink " + esc + "25m steady " + esc + "0m\r\n"},
      {"cursor", "top" + esc + "3;10Hmid" + esc + "2Aup" + esc + "4Bdown" + esc + "5Dback" + esc + "7Cfwd\r\n"},
      {"save", "ab" + esc + "s" + esc + "3;20Hfar" + esc + "ucd\r\n"},
      {"wrap", std::string(85, '\xdb') + "\r\nafter\r\n"},
      {"clear", "junk\r\nmore junk" + esc + "2Jclean\r\n"},
      {"glyphs", "\xb0\xb1\xb2\xdb\xdc\xdf\xfe\xf9 box \xc9\xcd\xbb\r\n\x1a never drawn"},
  };
  for (const auto& [name, text] : fixtures) {
    for (const bool ice : {false, true}) {
      SCOPED_TRACE(name + (ice ? " (iCE)" : ""));
      std::vector<uint8_t> file(text.begin(), text.end());
      sauce::Record record;
      record.file_size = static_cast<uint32_t>(file.size());
      record.data_type = sauce::data_type::character;
      record.file_type = 1;
      record.type_info = {80, 0, 0, 0};
      record.flags = ice ? sauce::flag_non_blink : 0;
      file.push_back(sauce::end_of_file_mark);
      const auto encoded = sauce::encode(record);
      file.insert(file.end(), encoded.begin(), encoded.end());
      const fs::path piece = work_ / (name + ".ans");
      std::ofstream(piece, std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
      const Picture ours = read_picture(piece.string());
      EXPECT_EQ(ours.ice, ice);
      expect_same_as_ansilove(piece, ours, work_);
    }
  }
}

TEST_F(AnsiloveAgrees, OnXBinRawAndCompressed) {
  const std::vector<uint8_t> header = {'X', 'B', 'I', 'N', 0x1A, 80, 0, 2, 0, 16};
  std::vector<uint8_t> raw = header, packed = header;
  raw.push_back(0x08);  // non-blink
  packed.push_back(0x08 | 0x04);
  for (int i = 0; i < 160; ++i) raw.insert(raw.end(), {static_cast<uint8_t>(0xB0 + i % 4), static_cast<uint8_t>(i)});
  // The same cells as four kinds of run: raw, one character, one attribute, one cell.
  packed.insert(packed.end(), {0x01, 0xB0, 0, 0xB1, 1});
  packed.insert(packed.end(), {0x41, 0xB2, 2, 3});
  for (int at = 4; at < 160; at += 4)
    packed.insert(packed.end(), {0x03, 0xB0, static_cast<uint8_t>(at), 0xB1, static_cast<uint8_t>(at + 1), 0xB2,
                                 static_cast<uint8_t>(at + 2), 0xB3, static_cast<uint8_t>(at + 3)});
  for (const auto& [name, file] : {std::pair{"raw.xb", raw}, std::pair{"packed.xb", packed}}) {
    SCOPED_TRACE(name);
    const fs::path piece = work_ / name;
    std::ofstream(piece, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const Picture ours = read_picture(piece.string());
    EXPECT_TRUE(ours.ice);
    expect_same_as_ansilove(piece, ours, work_);
  }
}

}  // namespace
}  // namespace kelp::pictures
