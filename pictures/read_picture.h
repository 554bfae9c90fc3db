// SPDX-License-Identifier: MIT
#pragma once
// A picture file read by the reader its name's extension picks.

#include <string>

#include "pictures/picture.h"

namespace kelp::pictures {

// .ans, .bin, .xb (or .xbin) and our own .art, in any letter case.
bool is_picture_name(const std::string& path);

// Throws std::runtime_error with one line that begins with `path` and names the place.
Picture read_picture(const std::string& path);

}  // namespace kelp::pictures
