// SPDX-License-Identifier: MIT
#pragma once
// Runs the whole show headless on the free-running clock and keeps every frame.

#include <memory>
#include <string>
#include <vector>

#include "console/machine.h"
#include "music/music_engine.h"
#include "show/program.h"
#include "tests/support/machine_fixture.h"

namespace kelp::test {

struct ShowRun {
  std::vector<Frame> frames;
  int exit_code = -1;
  std::unique_ptr<Machine> machine;
};

inline ShowRun run_show_headless(std::vector<ScriptedKey> keys, MusicEngine& engine,
                                 int64_t start_of_day_ns = ten_o_clock_ns, const std::string& program_path = "") {
  ShowRun run;
  FrameLog log;
  MachineConfig config = free_config(start_of_day_ns);
  config.sink = &log;
  config.keys = std::move(keys);
  config.program_path = program_path;
  run.machine = std::make_unique<Machine>(std::move(config));
  run.exit_code = run_program(*run.machine, engine);
  run.frames = std::move(log.frames);
  return run;
}

inline std::string row_text(const Frame& f, int row) {
  std::string s;
  for (int c = 1; c <= 80; ++c) s.push_back(static_cast<char>(f.cell(row, c).character));
  return s;
}

}  // namespace kelp::test
