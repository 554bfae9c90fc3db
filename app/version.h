// SPDX-License-Identifier: MIT
#pragma once
// What --version says: the program's version and those of the libraries it runs on.

#include <string>

namespace kelp {

std::string version_text();

}  // namespace kelp
