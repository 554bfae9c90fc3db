// SPDX-License-Identifier: MIT
// Reading and writing the SAUCE record.

#include "packing/sauce.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tools/little_endian.h"

namespace kelp::sauce {

namespace {

constexpr std::string_view tag = "SAUCE00";
constexpr std::string_view comment_tag = "COMNT";

std::string text_at(std::span<const uint8_t> r, size_t at, size_t size) {
  std::string s(reinterpret_cast<const char*>(r.data() + at), size);
  const auto end = s.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

void append_text(std::vector<uint8_t>& out, const char* field, const std::string& s, size_t width, char pad) {
  if (s.size() > width)
    throw std::runtime_error(std::string("the SAUCE ") + field + " is longer than " + std::to_string(width) +
                             " characters");
  out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), width - s.size(), static_cast<uint8_t>(pad));
}

}  // namespace

std::optional<Record> find(std::span<const uint8_t> file) {
  if (file.size() < record_size) return std::nullopt;
  const auto r = file.subspan(file.size() - record_size);
  if (std::memcmp(r.data(), tag.data(), tag.size()) != 0) return std::nullopt;
  Record s;
  s.title = text_at(r, 7, title_size);
  s.author = text_at(r, 42, author_size);
  s.group = text_at(r, 62, group_size);
  s.date = text_at(r, 82, date_size);
  s.file_size = le::u32_at(r, 90);
  s.data_type = r[94];
  s.file_type = r[95];
  for (size_t i = 0; i < 4; ++i) s.type_info[i] = le::u16_at(r, 96 + 2 * i);
  s.comment_lines = r[104];
  s.flags = r[105];
  s.type_info_text = text_at(r, 106, type_info_text_size);
  return s;
}

std::span<const uint8_t> content(std::span<const uint8_t> file) {
  const auto record = find(file);
  if (!record) return file;
  size_t end = file.size() - record_size;
  const size_t comments = comment_tag.size() + comment_line_size * record->comment_lines;
  if (record->comment_lines > 0 && end >= comments &&
      std::memcmp(file.data() + end - comments, comment_tag.data(), comment_tag.size()) == 0)
    end -= comments;
  if (end > 0 && file[end - 1] == end_of_file_mark) --end;
  return file.first(end);
}

std::vector<uint8_t> encode(const Record& s) {
  std::vector<uint8_t> out(tag.begin(), tag.end());
  append_text(out, "title", s.title, title_size, ' ');
  append_text(out, "author", s.author, author_size, ' ');
  append_text(out, "group", s.group, group_size, ' ');
  append_text(out, "date", s.date, date_size, ' ');
  le::append_u32(out, s.file_size);
  out.push_back(s.data_type);
  out.push_back(s.file_type);
  for (uint16_t word : s.type_info) le::append_u16(out, word);
  out.push_back(s.comment_lines);
  out.push_back(s.flags);
  append_text(out, "font name", s.type_info_text, type_info_text_size, '\0');
  return out;
}

}  // namespace kelp::sauce
