// SPDX-License-Identifier: MIT
// The program run on a machine with an engine installed, as DOS would start it.

#include "show/program.h"

#include "console/scope_exit.h"
#include "music/embedded_resources.h"
#include "palette/palette.h"
#include "show/show.h"
#include "show/show_state.h"

namespace kelp {

int run_program(Machine& machine, MusicEngine& engine) {
  reset_show_state();
  reset_palette_state();
  // DOS knows nothing of it: the host looks once for what a loader built from a group's
  // files carries, before the program starts, at no cost in machine time.
  carried_pieces = read_carried_pieces(machine.program_path());
  install_music_engine(&engine);
  // The engine frees its driver when the program ends, after the show's own call too.
  const ScopeExit uninstall([&engine] {
    engine.free_driver();
    install_music_engine(nullptr);
  });
  return machine.run(run_show);
}

}  // namespace kelp
