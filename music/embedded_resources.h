// SPDX-License-Identifier: MIT
#pragma once
// Where the driver and the module sit inside the program's own file, and how the
// program names that file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packing/packed_file.h"

namespace kelp {

extern volatile ResourceOffsets resource_offsets;

inline int32_t DRIVER_OFFSET() { return static_cast<int32_t>(resource_offsets.driver_offset); }
inline int32_t MODULE_OFFSET() { return static_cast<int32_t>(resource_offsets.module_offset); }

// The program's own path, as the environment block behind the variables names it.
std::string get_own_path();

// One picture a loader built from a group's files carries in place of a compiled-in one.
struct CarriedPicture {
  std::vector<uint8_t> record;                     // a crunched record whose words match its bytes
  bool ice = false;                                // bright backgrounds instead of blinking
  std::optional<std::array<uint8_t, 48>> palette;  // 16 colours, 6-bit levels
  std::vector<uint8_t> font;                       // 256 glyphs of 16 lines, or none
};

// What the program's own file carries besides the driver and the module, read once at
// start-up from its resource directory and checked; each piece absent, damaged or out
// of bounds is left out, and the show uses its compiled-in one.
struct CarriedPieces {
  std::optional<CarriedPicture> opening, backdrop;
  std::optional<std::array<std::string, 15>> credit_lines;  // code page 437
  std::optional<std::vector<std::string>> end_screen;       // rows from the top, at most 25
};

CarriedPieces read_carried_pieces(const std::string& program_file);

// Those of the program running now; set before it starts.
extern CarriedPieces carried_pieces;

}  // namespace kelp
