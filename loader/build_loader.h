// SPDX-License-Identifier: MIT
#pragma once
// A new intro from a description: the program part of an intro file, then the driver,
// the module, the group's pictures and texts, the directory and the SAUCE record.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "loader/description.h"

namespace kelp::loader {

struct Built {
  std::vector<uint8_t> bytes;
  std::vector<std::string> warnings;  // one line each, naming file and cells
};

// The bytes in front of the driver block of an intro file (`intro` names it in errors).
std::vector<uint8_t> program_part(std::span<const uint8_t> intro_file, const std::string& intro);

// Throws std::runtime_error with one line naming the file and the place.
Built build_loader(const Description& description, std::span<const uint8_t> intro_file, const std::string& intro);

}  // namespace kelp::loader
