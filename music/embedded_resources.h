// SPDX-License-Identifier: MIT
#pragma once
// Where the driver and the module sit inside the program's own file, and how the
// program names that file.

#include <cstdint>
#include <string>

#include "packing/packed_file.h"

namespace kelp {

extern volatile ResourceOffsets resource_offsets;

inline int32_t DRIVER_OFFSET() { return static_cast<int32_t>(resource_offsets.driver_offset); }
inline int32_t MODULE_OFFSET() { return static_cast<int32_t>(resource_offsets.module_offset); }

// The program's own path, as the environment block behind the variables names it.
std::string get_own_path();

}  // namespace kelp
