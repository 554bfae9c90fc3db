// SPDX-License-Identifier: MIT
#pragma once
// Loads and runs the program once on a machine, as DOS would: fresh module state,
// the engine's exit hook after program end.

#include "console/machine.h"
#include "music/music_engine.h"

namespace kelp {

int run_program(Machine& machine, MusicEngine& engine);

}  // namespace kelp
