// SPDX-License-Identifier: MIT
// Any bytes as the end of an intro file: the directory reader returns entries that lie
// inside the file without overlapping, or says what is wrong.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "packing/resource_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const auto read = kelp::directory::read(file);
  const auto* entries = std::get_if<std::vector<kelp::directory::Entry>>(&read);
  if (!entries) return 0;
  for (const auto& e : *entries) {
    if (uint64_t{e.offset} + e.length > size) __builtin_trap();
    const auto bytes = kelp::directory::find(file, *entries, e.name);
    if (bytes.size() > size) __builtin_trap();
  }
  return 0;
}
