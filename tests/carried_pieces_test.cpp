// SPDX-License-Identifier: MIT
// The program with a group's pictures and texts in its own file: the show draws them in
// place of its own, and a damaged or hostile directory leaves it to its own, never crashing.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "display/cell_look.h"
#include "display/frame_renderer.h"
#include "music/embedded_resources.h"
#include "packing/loader_resources.h"
#include "packing/packed_file.h"
#include "pictures/read_picture.h"
#include "screens/stored_screens.h"
#include "tests/support/engine_spy.h"
#include "tests/support/show_run.h"
#include "tools/cruncher.h"
#include "tools/pack.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;
namespace res = loader_resources;

constexpr uint64_t opening_shown_ns = 1'000'000'000, credits_shown_ns = 7'000'000'000;

std::vector<uint8_t> program() {
  std::vector<uint8_t> p(64 + sizeof resource_offsets_tag + 8, 0);
  std::memcpy(p.data() + 32, resource_offsets_tag, sizeof resource_offsets_tag);
  return p;
}

std::vector<uint8_t> module() {
  std::ifstream in(KELP_MODULE_GDM, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// A picture of our own: the columns numbered in every row, in changing colours.
art::Picture test_picture() {
  art::Picture p;
  p.height = 25;
  for (int r = 0; r < 25; ++r) {
    p.rows.emplace_back();
    for (int c = 0; c < 80; ++c)
      p.rows.back().push_back({static_cast<uint8_t>('0' + (c + r) % 10), static_cast<uint8_t>(0x10 + r % 7 + c % 5)});
  }
  return p;
}

pack::Contents group_contents(const art::Picture& opening) {
  pack::Contents contents;
  contents.extras.push_back({res::screen(res::opening), art::crunch_record(opening)});
  std::string credits;
  for (int i = 1; i <= 15; ++i) credits += "Our credit line " + std::to_string(i) + "\r\n";
  contents.extras.push_back({std::string(res::credits), bytes_of(credits)});
  contents.extras.push_back({std::string(res::end_screen), bytes_of("\r\n\r\n   The end of ours\r\n")});
  return contents;
}

class CarriedPieces : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelp-carried-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Each under a name of the same length, as the machine reads its own path byte by byte.
  std::string write(const std::vector<uint8_t>& file, const std::string& name) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path.string();
  }

  test::ShowRun run(const std::string& path) {
    test::EngineSpy engine;
    return test::run_show_headless({{credits_shown_ns + 1'000'000'000, KeyPress::with_entry(' ', 0x39)}}, engine,
                                   test::ten_o_clock_ns, path);
  }

  static const Frame& at(const test::ShowRun& run, uint64_t ns) {
    for (const Frame& f : run.frames)
      if (f.machine_ns >= ns) return f;
    return run.frames.back();
  }

  fs::path dir_;
};

TEST_F(CarriedPieces, TheShowDrawsThemInPlaceOfItsOwn) {
  const art::Picture picture = test_picture();
  const auto path = write(pack::pack(program(), module(), "TUNE.GDM", group_contents(picture)), "ours.exe");
  const auto pieces = read_carried_pieces(path);
  ASSERT_TRUE(pieces.opening);
  EXPECT_FALSE(pieces.backdrop);
  ASSERT_TRUE(pieces.credit_lines);
  ASSERT_TRUE(pieces.end_screen);

  const auto shown = run(path);
  EXPECT_EQ(shown.exit_code, 0);
  const Frame& opening = at(shown, opening_shown_ns);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const art::Cell want = picture.rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
      ASSERT_EQ(opening.cell(r, c).character, want.character) << r << "," << c;
      ASSERT_EQ(opening.cell(r, c).attribute, want.attribute) << r << "," << c;
    }
  bool our_line = false, our_end = false;
  for (const Frame& f : shown.frames) {
    our_line |= test::row_text(f, 22).find("Our credit line 1") != std::string::npos;
    our_end |= test::row_text(f, 3).find("   The end of ours") == 0;
  }
  EXPECT_TRUE(our_line);
  EXPECT_TRUE(our_end);
}

// What a damaged entry does: the bytes to change, counted back from the file's end or
// from the entry's start.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&, const pack::Layout&)> apply;
};

void put_u32(std::vector<uint8_t>& file, size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); }

// The directory lists the driver, the module, then OPENING.SCR, CREDITS.TXT, END.TXT.
size_t entry(const pack::Layout& l, int index) { return l.directory_offset + 20u * static_cast<size_t>(index); }

TEST_F(CarriedPieces, DamagedOrHostileDirectoriesFallBackToTheShowsOwn) {
  const auto reference_path = write(pack::pack(program(), module(), "TUNE.GDM"), "dflt.exe");
  const auto reference = run(reference_path);
  const std::vector<Damage> damages = {
      {"entry past the end", [](auto& f, auto& l) { put_u32(f, entry(l, 2) + 12, 0x7FFFFFF0); }},
      {"huge length", [](auto& f, auto& l) { put_u32(f, entry(l, 2) + 16, 0xFFFFFFFF); }},
      {"entries overlap", [](auto& f, auto& l) { put_u32(f, entry(l, 2) + 12, l.module_offset + 10); }},
      {"trailer counts too many", [](auto& f, auto& l) { f[l.trailer_offset + 10] = 200; }},
      {"trailer points nowhere", [](auto& f, auto& l) { put_u32(f, l.trailer_offset + 11, 0xFFFFFFFF); }},
      {"record words do not match its length",
       [](auto& f, auto& l) {
         const uint32_t at = f[entry(l, 2) + 12] | f[entry(l, 2) + 13] << 8 | f[entry(l, 2) + 14] << 16 |
                             static_cast<uint32_t>(f[entry(l, 2) + 15]) << 24;
         f[at - 1 + 4] ^= 0x40;  // the length word
       }},
      {"no SAUCE record", [](auto& f, auto&) { f[f.size() - 128] = 'X'; }},
      {"names scrambled", [](auto& f, auto& l) { std::memset(f.data() + entry(l, 2), 0x01, 12); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    pack::Layout layout{};
    auto file = pack::pack(program(), module(), "TUNE.GDM", group_contents(test_picture()), &layout);
    damage.apply(file, layout);
    const auto path = write(file, "hurt.exe");
    EXPECT_FALSE(read_carried_pieces(path).opening);
    const auto shown = run(path);
    EXPECT_EQ(shown.exit_code, 0);
    const Frame& ours = at(shown, opening_shown_ns);
    const Frame& theirs = at(reference, opening_shown_ns);
    EXPECT_EQ(ours.text, theirs.text);
  }
}

TEST_F(CarriedPieces, BadPiecesAreLeftOutOneByOne) {
  pack::Contents contents;
  auto wide = test_picture();
  auto record = art::crunch_record(wide);
  record[0] = 40;  // a width the screen does not have
  contents.extras.push_back({res::screen(res::opening), record});
  contents.extras.push_back({res::screen(res::backdrop), art::crunch_record(test_picture())});
  contents.extras.push_back({res::palette(res::backdrop), std::vector<uint8_t>(48, 64)});  // levels over 63
  contents.extras.push_back({std::string(res::credits), bytes_of("only one line\r\n")});
  contents.extras.push_back({std::string(res::end_screen), bytes_of(std::string(81, 'x') + "\r\n")});
  const auto pieces = read_carried_pieces(write(pack::pack(program(), module(), "TUNE.GDM", contents), "bad.exe"));
  EXPECT_FALSE(pieces.opening);
  ASSERT_TRUE(pieces.backdrop);
  EXPECT_FALSE(pieces.backdrop->palette);
  EXPECT_FALSE(pieces.credit_lines);
  EXPECT_FALSE(pieces.end_screen);
  EXPECT_FALSE(read_carried_pieces((dir_ / "missing").string()).opening);
  EXPECT_FALSE(read_carried_pieces(dir_.string()).opening);  // a folder
}

std::array<uint8_t, 48> palette_of(int seed) {
  std::array<uint8_t, 48> levels{};
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed)) % 64);
  return levels;
}

void expect_text_colours(const Frame& f, const std::array<uint8_t, 48>& levels, const char* when) {
  for (size_t i = 0; i < 16; ++i) {
    if (i == 1 || i == 2) continue;  // the credit lines fade these two
    const DacColor c = f.dac[attribute_palette[i]];
    EXPECT_EQ((std::array<uint8_t, 3>{c.red, c.green, c.blue}),
              (std::array<uint8_t, 3>{levels[3 * i], levels[3 * i + 1], levels[3 * i + 2]}))
        << when << ", colour " << i;
  }
}

TEST_F(CarriedPieces, IceTurnsBlinkingOffWhileItsPictureShows) {
  pack::Contents contents = group_contents(test_picture());
  auto bright = test_picture();
  for (auto& row : bright.rows)
    for (auto& cell : row) cell.attribute |= 0x80;
  contents.extras[0] = {res::screen(res::opening), art::crunch_record(bright)};
  contents.extras.push_back({res::ice(res::opening), {1}});
  const auto path = write(pack::pack(program(), module(), "TUNE.GDM", contents), "ices.exe");
  const auto shown = run(path);
  const Frame& opening = at(shown, opening_shown_ns);
  EXPECT_FALSE(opening.blink_enabled);
  const CellLook look = cell_look(opening, 1, 1);
  EXPECT_FALSE(look.hidden);
  EXPECT_EQ(look.background, text_colour(opening, (bright.rows[0][0].attribute >> 4) & 0x0F));
  EXPECT_NE(look.background, text_colour(opening, (bright.rows[0][0].attribute >> 4) & 0x07));
  EXPECT_TRUE(at(shown, credits_shown_ns).blink_enabled);  // our backdrop blinks again
  EXPECT_TRUE(shown.frames.back().blink_enabled);
}

TEST_F(CarriedPieces, OwnPalettesAreWhatTheFadesGoToAndFrom) {
  const auto opening_palette = palette_of(5), backdrop_palette = palette_of(11);
  pack::Contents contents = group_contents(test_picture());
  contents.extras.push_back({res::palette(res::opening), {opening_palette.begin(), opening_palette.end()}});
  contents.extras.push_back({res::screen(res::backdrop), art::crunch_record(test_picture())});
  contents.extras.push_back({res::palette(res::backdrop), {backdrop_palette.begin(), backdrop_palette.end()}});
  const auto shown = run(write(pack::pack(program(), module(), "TUNE.GDM", contents), "pals.exe"));
  expect_text_colours(at(shown, opening_shown_ns), opening_palette, "opening");
  expect_text_colours(at(shown, credits_shown_ns), backdrop_palette, "credits");
  // In between, the fade out goes down from the opening's levels to black.
  bool darker = false, black = false;
  for (const Frame& f : shown.frames) {
    if (f.machine_ns < opening_shown_ns || f.machine_ns > credits_shown_ns) continue;
    const DacColor c = f.dac[attribute_palette[15]];
    const int sum = c.red + c.green + c.blue, full = opening_palette[45] + opening_palette[46] + opening_palette[47];
    darker |= sum > 0 && sum < full;
    black |= sum == 0;
  }
  EXPECT_TRUE(darker);
  EXPECT_TRUE(black);

  // An opening palette alone: the backdrop fades in to the mode's colours, as ours does.
  contents.extras.resize(contents.extras.size() - 2);
  const auto alone = run(write(pack::pack(program(), module(), "TUNE.GDM", contents), "pal1.exe"));
  const auto reference = run(write(pack::pack(program(), module(), "TUNE.GDM"), "dflt.exe"));
  EXPECT_EQ(at(alone, credits_shown_ns).dac, at(reference, credits_shown_ns).dac);
}

TEST_F(CarriedPieces, OwnFontIsDrawnWhileItsPictureShows) {
  std::vector<uint8_t> font(4096, 0);
  for (size_t ch = 0; ch < 256; ++ch)
    for (size_t y = 0; y < 16; ++y) font[ch * 16 + y] = y % 2 == 0 ? 0xF0 : 0x0F;  // a checker for every glyph
  pack::Contents contents = group_contents(test_picture());
  contents.extras.push_back({res::font(res::opening), font});
  const auto shown = run(write(pack::pack(program(), module(), "TUNE.GDM", contents), "font.exe"));
  const Frame& opening = at(shown, opening_shown_ns);
  ASSERT_TRUE(opening.font);
  EXPECT_TRUE(std::equal(font.begin(), font.end(), opening.font->begin()));
  FrameRenderer renderer;
  renderer.render(opening);
  const CellLook look = cell_look(opening, 1, 1);
  const auto pixel = [&](int x, int y) { return renderer.pixels()[static_cast<size_t>(y * frame_width + x)]; };
  EXPECT_EQ(pixel(0, 0), argb_of(look.foreground));
  EXPECT_EQ(pixel(4, 0), argb_of(look.background));
  EXPECT_EQ(pixel(4, 1), argb_of(look.foreground));
  EXPECT_FALSE(at(shown, credits_shown_ns).font);  // our backdrop, in the VGA's own glyphs
  EXPECT_FALSE(shown.frames.back().font);
}

// A real piece, read by the reader that ansilove checks, is what the show draws.
TEST_F(CarriedPieces, RealPiecesShowAsTheirCells) {
  const fs::path dir = std::getenv("KELP_REALART_DIR") ? fs::path(std::getenv("KELP_REALART_DIR"))
                                                       : fs::path(KELP_SOURCE_DIR) / ".." / "shared" / "realart";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no real pieces at " << dir;
  for (const auto& item : fs::recursive_directory_iterator(dir)) {
    if (item.path().extension() != ".ans") continue;
    SCOPED_TRACE(item.path().string());
    art::Picture cells = pictures::read_picture(item.path().string()).cells;
    cells.rows.resize(std::min<size_t>(cells.rows.size(), 25));  // the first 25 rows
    cells.height = static_cast<int>(cells.rows.size());
    const auto path = write(pack::pack(program(), module(), "TUNE.GDM", group_contents(cells)), "real.exe");
    const auto shown = run(path);
    const Frame& opening = at(shown, opening_shown_ns);
    for (int r = 1; r <= cells.height; ++r)
      for (int c = 1; c <= 80; ++c) {
        const art::Cell want = cells.rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
        ASSERT_EQ(opening.cell(r, c).character, want.character) << r << "," << c;
        ASSERT_EQ(opening.cell(r, c).attribute, want.attribute) << r << "," << c;
      }
  }
}

}  // namespace
}  // namespace kelp
