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

// A resource beyond the driver and the module, listed in the directory after them.
struct Extra {
  std::string name;  // DOS 8.3, upper case
  std::vector<uint8_t> bytes;
};

// What a loader built from a group's files carries besides the program and the module.
// The defaults make the intro's own file.
struct Contents {
  std::vector<Extra> extras;
  std::string title = "Kelp Text/SB Loader", author = "Multiple Artists", group = "Kelp", date = "19950820";
};

// Throws std::runtime_error when the program holds no offsets block, or more than one.
std::vector<uint8_t> pack(std::vector<uint8_t> program, const std::vector<uint8_t>& module,
                          const std::string& module_name, Layout* layout = nullptr);
// Throws std::runtime_error also for a name or a SAUCE field that does not fit.
std::vector<uint8_t> pack(std::vector<uint8_t> program, const std::vector<uint8_t>& module,
                          const std::string& module_name, const Contents& contents, Layout* layout = nullptr);

// A program that is its offsets block alone, unpacked: packed, it makes a file of the
// resources that a host without the linked program (the page) reads as the intro's own.
std::vector<uint8_t> offsets_block_alone();

// Throws std::runtime_error with one line unless `module` is a GDM module within the
// engine's size limit whose header points only inside it: an intro packed with
// anything else would start silently mute.
void check_module(const std::vector<uint8_t>& module);

}  // namespace kelp::pack
