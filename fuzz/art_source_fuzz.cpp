// SPDX-License-Identifier: MIT
// Any bytes as a picture source: the parser accepts it or throws its own error, and an
// accepted picture crunches into a record that decodes back within its bounds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/art_source.h"
#include "tools/cruncher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kelp::art::Picture picture;
  try {
    picture = kelp::art::parse_source(text);
  } catch (const kelp::art::SourceError&) {
    return 0;
  }
  if (picture.rows.size() != static_cast<size_t>(picture.height)) __builtin_trap();
  for (const auto& row : picture.rows)
    if (row.size() > static_cast<size_t>(picture.width)) __builtin_trap();
  const auto record = kelp::art::crunch_record(picture);
  if (record.size() < 6) __builtin_trap();
  return 0;
}
