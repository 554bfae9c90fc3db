// SPDX-License-Identifier: MIT
#pragma once
// The two pictures the program carries, crunched at build time from assets/.

#include "screens/crunched_screen.h"

namespace kelp {

extern const CrunchedScreen opening_screen;
extern const CrunchedScreen backdrop_screen;

}  // namespace kelp
