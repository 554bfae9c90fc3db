// SPDX-License-Identifier: MIT
// Reading the resource directory back, trusting none of its numbers.

#include "packing/resource_directory.h"

#include <algorithm>
#include <cstring>

#include "packing/sauce.h"
#include "tools/little_endian.h"

namespace kelp::directory {

using le::u32_at;

std::variant<std::vector<Entry>, std::string> read(std::span<const uint8_t> file) {
  // The SAUCE record and the end-of-file mark stand behind the trailer.
  const size_t tail = sauce::record_size + 1;
  if (file.size() < tail + trailer_size) return std::string("too short to carry a resource directory");
  if (!sauce::find(file)) return std::string("no SAUCE record at the end");
  const size_t trailer_at = file.size() - tail - trailer_size;
  const auto trailer = file.subspan(trailer_at, trailer_size);
  if (std::memcmp(trailer.data(), trailer_tag.data(), trailer_tag.size()) != 0)
    return "no directory trailer at byte " + std::to_string(trailer_at);
  const size_t count = trailer[trailer_tag.size()];
  const uint32_t position = u32_at(trailer, trailer_tag.size() + 1);
  if (position == 0 || position - 1 + count * entry_size != trailer_at)
    return "the directory trailer at byte " + std::to_string(trailer_at) + " does not point at the directory";
  const size_t directory_at = position - 1;

  std::vector<Entry> entries;
  for (size_t i = 0; i < count; ++i) {
    const auto raw = file.subspan(directory_at + i * entry_size, entry_size);
    Entry e;
    const auto* name = reinterpret_cast<const char*>(raw.data());
    e.name.assign(name, strnlen(name, 12));
    const uint32_t entry_position = u32_at(raw, 12);
    e.length = u32_at(raw, 16);
    const std::string where =
        "directory entry " + std::to_string(i + 1) + " at byte " + std::to_string(directory_at + i * entry_size);
    if (e.name.empty() || !std::all_of(e.name.begin(), e.name.end(), [](char c) { return c > ' ' && c < 0x7F; }))
      return where + " has no readable name";
    if (entry_position == 0 || entry_position - 1 > directory_at || e.length > directory_at - (entry_position - 1))
      return where + " lies outside the file";
    e.offset = entry_position - 1;
    entries.push_back(std::move(e));
  }
  std::vector<Entry> by_offset = entries;
  std::sort(by_offset.begin(), by_offset.end(), [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
  for (size_t i = 1; i < by_offset.size(); ++i)
    if (by_offset[i - 1].offset + uint64_t{by_offset[i - 1].length} > by_offset[i].offset)
      return "directory entries " + by_offset[i - 1].name + " and " + by_offset[i].name + " overlap";
  return entries;
}

std::span<const uint8_t> find(std::span<const uint8_t> file, const std::vector<Entry>& entries, std::string_view name) {
  for (const Entry& e : entries)
    if (e.name == name) return file.subspan(e.offset, e.length);
  return {};
}

}  // namespace kelp::directory
