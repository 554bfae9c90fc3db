// SPDX-License-Identifier: MIT
// The resource directory read back from what the packer writes, with and without extra
// entries, and refused in one line when its numbers do not add up.

#include "packing/resource_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <variant>

#include "packing/packed_file.h"
#include "packing/sauce.h"
#include "tools/pack.h"

namespace kelp {
namespace {

std::vector<uint8_t> program() {
  std::vector<uint8_t> p(100 + sizeof resource_offsets_tag + 8 + 20, 0);
  std::fill_n(p.begin(), 100, uint8_t{0x90});
  std::memcpy(p.data() + 100, resource_offsets_tag, sizeof resource_offsets_tag);
  return p;
}

std::vector<directory::Entry> entries_of(const std::vector<uint8_t>& file) {
  auto read = directory::read(file);
  if (auto* why = std::get_if<std::string>(&read)) ADD_FAILURE() << *why;
  auto* entries = std::get_if<std::vector<directory::Entry>>(&read);
  return entries ? *entries : std::vector<directory::Entry>{};
}

std::string error_of(const std::vector<uint8_t>& file) {
  auto read = directory::read(file);
  auto* why = std::get_if<std::string>(&read);
  return why ? *why : "accepted";
}

TEST(ResourceDirectory, TwoEntriesWithoutExtras) {
  pack::Layout l{};
  const auto file = pack::pack(program(), {'G', 'D', 'M', 0xFE}, "TUNE.GDM", &l);
  const auto entries = entries_of(file);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "SB2X.MSE");
  EXPECT_EQ(entries[0].offset, l.driver_offset);
  EXPECT_EQ(entries[1].name, "TUNE.GDM");
  EXPECT_EQ(entries[1].length, 4u);
  EXPECT_EQ(l.total - l.trailer_offset, 15u + 1 + 128);
}

TEST(ResourceDirectory, ExtrasAreListedAfterTheModuleAndTheSauceCarriesTheDescription) {
  pack::Contents contents;
  contents.extras = {{"OPENING.SCR", {1, 2, 3}}, {"CREDITS.TXT", {'h', 'i'}}};
  contents.title = "Our Loader";
  contents.group = "Us";
  contents.date = "20260101";
  const auto file = pack::pack(program(), {'G', 'D', 'M', 0xFE}, "TUNE.GDM", contents);
  const auto entries = entries_of(file);
  ASSERT_EQ(entries.size(), 4u);
  const auto credits = directory::find(file, entries, "CREDITS.TXT");
  EXPECT_EQ(std::string(credits.begin(), credits.end()), "hi");
  EXPECT_EQ(directory::find(file, entries, "OPENING.SCR").size(), 3u);
  EXPECT_TRUE(directory::find(file, entries, "NOTHERE.SCR").empty());
  const auto record = sauce::find(file);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->title, "Our Loader");
  EXPECT_EQ(record->group, "Us");
  EXPECT_EQ(record->date, "20260101");
  EXPECT_EQ(record->file_size, file.size() - 129);
}

// Where in a packed file with one extra entry its numbers sit.
struct Damage {
  const char* name;
  size_t from_end;  // offset counted back from the end of the file
  uint32_t value;
  const char* error;
};

class HostileDirectory : public testing::TestWithParam<Damage> {};

TEST_P(HostileDirectory, IsRefusedInOneLine) {
  pack::Contents contents;
  contents.extras = {{"OPENING.SCR", {1, 2, 3}}};
  auto file = pack::pack(program(), {'G', 'D', 'M', 0xFE}, "TUNE.GDM", contents);
  const size_t at = file.size() - GetParam().from_end;
  const uint32_t v = GetParam().value;
  std::memcpy(file.data() + at, &v, 4);
  EXPECT_NE(error_of(file).find(GetParam().error), std::string::npos) << error_of(file);
}

// The tail: ... entry 3 (20 bytes) | trailer (15) | 0x1A | SAUCE (128).
constexpr size_t trailer_end = 129, trailer_at = trailer_end + 15, entry3_at = trailer_at + 20;

INSTANTIATE_TEST_SUITE_P(
    Directory, HostileDirectory,
    testing::Values(Damage{"NoTrailerTag", trailer_at, 0x41414141, "no directory trailer"},
                    Damage{"TrailerPointsElsewhere", trailer_at - 11, 5, "does not point at the directory"},
                    Damage{"EntryPastTheEnd", entry3_at - 12, 0x7FFFFFFF, "lies outside the file"},
                    Damage{"HugeLength", entry3_at - 16, 0xFFFFFFFF, "lies outside the file"},
                    Damage{"PositionZero", entry3_at - 12, 0, "lies outside the file"},
                    Damage{"OverlapsTheModule", entry3_at - 12, 0x00000000 + 100 + 36 + 512 + 2, "overlap"},
                    Damage{"UnreadableName", entry3_at, 0x00000001, "no readable name"},
                    Damage{"NoSauce", 128, 0, "no SAUCE record"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ResourceDirectory, TooShortAFile) { EXPECT_EQ(error_of({1, 2, 3}), "too short to carry a resource directory"); }

}  // namespace
}  // namespace kelp
