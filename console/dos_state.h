// SPDX-License-Identifier: MIT
#pragma once
// The DOS side of the emulated PC in one place: what the runtime and DOS keep for the
// running program (console state, open files, far heap, DOS output, PSP, environment).

#include <cstdint>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/dos_files.h"

namespace kelp {

struct DosState {
  ConsoleState console;
  FileTable files;
  int32_t far_heap_free = 0;
  std::string output;  // what DOS string output has written
  uint16_t psp_segment = 0x0F00;
  uint16_t environment_segment = 0x0EE0;
  std::vector<uint8_t> psp;
  std::vector<uint8_t> environment;
  // The program's own path once read from its environment. A binary open creates a
  // missing file, but never this one: a vanished program must not come back empty.
  std::string own_path;

  // The PSP, and the environment block given or one naming `program_path` behind its variables.
  void build_program_segment(const std::string& program_path, std::vector<uint8_t> environment_block);
  // A byte of conventional memory: the PSP or the environment block, 0 elsewhere.
  uint8_t memory_at(uint16_t segment, uint16_t offset) const;
};

// The program's path, as its environment block names it behind the variables. Walked
// byte by byte through the PSP as a DOS program walks it, each read costing its time.
std::string dos_program_path();

}  // namespace kelp
