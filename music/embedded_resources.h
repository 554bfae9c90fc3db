#pragma once
// Where the driver and the module sit inside the program's own file, and how the
// program names that file.

#include <cstdint>
#include <string>

namespace kelp {

// Kept in the program image; the packer finds the block by its tag after linking and
// writes the two offsets. Zero in a program that was never packed; tests set them.
struct ResourceOffsets {
  char tag[16];
  uint32_t driver_offset;
  uint32_t module_offset;
};
inline constexpr char resource_offsets_tag[16] = "KELP:RESOURCES";
extern volatile ResourceOffsets resource_offsets;

inline int32_t DRIVER_OFFSET() { return static_cast<int32_t>(resource_offsets.driver_offset); }
inline int32_t MODULE_OFFSET() { return static_cast<int32_t>(resource_offsets.module_offset); }

// The program's own path, as the environment block behind the variables names it.
std::string get_own_path();

}  // namespace kelp
