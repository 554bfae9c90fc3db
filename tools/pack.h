// SPDX-License-Identifier: MIT
#pragma once
// Appends the driver, the module, the resource directory, its trailer, the end-of-file
// mark and the SAUCE record to the linked program, and writes the driver's and the
// module's offsets into the program where it keeps them.

#include <cstdint>
#include <string>
#include <vector>

namespace kelp::pack {

struct Layout {
  uint32_t driver_offset, module_offset, directory_offset, trailer_offset, eof_mark_offset, sauce_offset, total;
};

// Throws std::runtime_error when the program holds no offsets block, or more than one.
std::vector<uint8_t> pack(std::vector<uint8_t> program, const std::vector<uint8_t>& module,
                          const std::string& module_name, Layout* layout = nullptr);

// Throws std::runtime_error with one line unless `module` is a GDM module within the
// engine's size limit whose header points only inside it: an intro packed with
// anything else would start silently mute.
void check_module(const std::vector<uint8_t>& module);

}  // namespace kelp::pack
