// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace kelp {

// The file the running program was loaded from, as the kernel names it.
std::string own_executable_path();

}  // namespace kelp
