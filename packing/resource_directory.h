// SPDX-License-Identifier: MIT
#pragma once
// The resource directory at the end of an intro file, read back: the loader tool lists
// and extracts what a file carries, and the program finds the pictures and texts a
// loader built from a group's files brings along.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelp::directory {

inline constexpr std::string_view trailer_tag = "Pinwheeler";
inline constexpr size_t entry_size = 20;
inline constexpr size_t trailer_size = 15;
inline constexpr size_t max_entries = 255;  // the trailer counts them in one byte

struct Entry {
  std::string name;
  uint32_t offset = 0;  // 0-based, into the file
  uint32_t length = 0;
};

// The entries, or one line saying what is wrong with the file's end. Every entry read
// lies inside the file in front of the directory, and no two overlap.
std::variant<std::vector<Entry>, std::string> read(std::span<const uint8_t> file);

// The bytes of the entry called `name`, empty when there is none.
std::span<const uint8_t> find(std::span<const uint8_t> file, const std::vector<Entry>& entries, std::string_view name);

}  // namespace kelp::directory
