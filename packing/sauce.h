// SPDX-License-Identifier: MIT
#pragma once
// The SAUCE record that art files and our own intro carry at their end: one place for
// its layout, read by the picture readers and written by the packer.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelp::sauce {

inline constexpr size_t record_size = 128;
inline constexpr size_t comment_line_size = 64;
inline constexpr uint8_t end_of_file_mark = 0x1A;

namespace data_type {
inline constexpr uint8_t character = 1;
inline constexpr uint8_t binary_text = 5;
inline constexpr uint8_t xbin = 6;
}  // namespace data_type
inline constexpr uint8_t flag_non_blink = 0x01;  // iCE colours

struct Record {
  std::string title, author, group, date;  // at most 35, 20, 20 and 8 characters
  uint32_t file_size = 0;
  uint8_t data_type = 0, file_type = 0;
  std::array<uint16_t, 4> type_info{};
  uint8_t comment_lines = 0, flags = 0;
  std::string type_info_text;  // at most 22 characters (the font name, for art)
};

inline constexpr size_t title_size = 35, author_size = 20, group_size = 20, date_size = 8, type_info_text_size = 22;

// The record at the end of `file`, if its last 128 bytes are one; the text fields lose
// their padding.
std::optional<Record> find(std::span<const uint8_t> file);

// The bytes in front of the record, its comment block and the end-of-file mark before
// them: the content an art reader reads. The whole file when it carries no record.
std::span<const uint8_t> content(std::span<const uint8_t> file);

// The 128 bytes; throws std::runtime_error naming a field that is too long.
std::vector<uint8_t> encode(const Record& record);

}  // namespace kelp::sauce
