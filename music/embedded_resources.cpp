// SPDX-License-Identifier: MIT
// The offsets block the packer fills, and the own file's path for the engine.

#include "music/embedded_resources.h"

#include "console/dos_state.h"

namespace kelp {

// Exported so that neither the compiler nor the linker can fold it away.
volatile ResourceOffsets resource_offsets
    __attribute__((used)) = {{'K', 'E', 'L', 'P', ':', 'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E', 'S', 0, 0}, 0, 0};

std::string get_own_path() { return dos_program_path(); }

}  // namespace kelp
