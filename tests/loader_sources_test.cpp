// SPDX-License-Identifier: MIT
// What the loader tool writes for a group to edit comes back unchanged when built: the
// compiled-in pictures through read_crunched and the art source, texts through code page 437.

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "pictures/crunched_reader.h"
#include "screens/stored_screens.h"
#include "tools/art_source.h"
#include "tools/cruncher.h"

namespace kelp {
namespace {

TEST(LoaderSources, CompiledInPicturesComeBackByteForByte) {
  for (const CrunchedScreen* screen : {&opening_screen, &backdrop_screen}) {
    const art::Picture cells = pictures::read_crunched(screen->record);
    const auto source = art::write_source(cells, "round trip");
    ASSERT_TRUE(source);
    const auto record = art::crunch_record(art::parse_source(*source));
    EXPECT_TRUE(std::equal(record.begin(), record.end(), screen->record.begin(), screen->record.end()));
  }
}

TEST(LoaderSources, ArtSourceKeepsRowLengthsAndEveryAttribute) {
  art::Picture p;
  p.width = 80;
  p.height = 3;
  p.rows = {{{'a', 0x00}, {0xDB, 0xFF}}, {}, {{0x01, 0x1E}, {' ', 0x07}, {' ', 0x07}}};
  const auto source = art::write_source(p, "x");
  ASSERT_TRUE(source);
  EXPECT_EQ(art::parse_source(*source).rows, p.rows);
  art::Picture many;
  many.height = 1;
  many.rows.resize(1);
  for (int a = 0; a < 80; ++a) many.rows[0].push_back({'x', static_cast<uint8_t>(a)});
  EXPECT_TRUE(art::write_source(many, "x"));  // 80 attributes still have keys
  many.rows[0].resize(0);
  for (int a = 0; a < 80; ++a) many.rows[0].push_back({'x', static_cast<uint8_t>(a * 3)});
  many.height = 2;
  many.rows.push_back({});
  for (int a = 0; a < 40; ++a) many.rows[1].push_back({'x', static_cast<uint8_t>(a * 3 + 1)});
  EXPECT_FALSE(art::write_source(many, "x"));  // 120 do not
}

TEST(LoaderSources, DamagedRecordIsRefused) {
  const std::vector<uint8_t> record = {80, 0, 25, 0, 5, 0, 'a'};
  EXPECT_THROW(pictures::read_crunched(record), pictures::PictureError);
}

TEST(Cp437Text, RoundTripsAndPlacesFaults) {
  const std::string utf8 = "K\xC3\xBC\xE2\x96\x91 \xE2\x99\xAB\r\nsecond\n";
  const std::string bytes = cp437::from_utf8_text(utf8);
  EXPECT_EQ(bytes, "K\x81\xB0 \x0E\r\nsecond\n");
  EXPECT_EQ(cp437::to_utf8_text(bytes), utf8);
  try {
    cp437::from_utf8_text("ok\nab\xE2\x82\xAC");
    FAIL();
  } catch (const cp437::TextError& e) {
    EXPECT_EQ(e.line, 2);
    EXPECT_EQ(e.column, 3);
    EXPECT_STREQ(e.what(), "line 2, column 3: character U+20AC is not in code page 437");
  }
  EXPECT_THROW(cp437::from_utf8_text("a\xFF"), cp437::TextError);
  EXPECT_THROW(cp437::from_utf8_text("\xE2\x99\xAA"), cp437::TextError);  // its byte would end the line
}

}  // namespace
}  // namespace kelp
