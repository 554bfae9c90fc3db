// SPDX-License-Identifier: MIT
#pragma once
// The description of a loader: what a group writes in loader.toml.

#include <filesystem>
#include <optional>
#include <string>

namespace kelp::loader {

struct Description {
  std::filesystem::path file;              // the description itself
  std::string title, author, group, date;  // SAUCE fields, code page 437; the date as YYYYMMDD
  std::filesystem::path opening, backdrop, credits, end_screen, module;  // beside the description
  std::optional<int> opening_first_row, backdrop_first_row;              // from 1
};

// Throws std::runtime_error with one line: "FILE:LINE:COLUMN: what" where the
// description has a place for the fault, "FILE: what" for a missing key.
Description read_description(const std::filesystem::path& file);

}  // namespace kelp::loader
