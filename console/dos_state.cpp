// SPDX-License-Identifier: MIT
// The program segment and its environment block, built as DOS builds them and read
// back the way a DOS program reads them.

#include "console/dos_state.h"

#include "console/machine.h"
#include "console/pc_ports.h"

namespace kelp {

void DosState::build_program_segment(const std::string& program_path, std::vector<uint8_t> environment_block) {
  psp.assign(256, 0);
  psp[0] = 0xCD;  // INT 20h, as every PSP starts
  psp[1] = 0x20;
  psp[0x2C] = static_cast<uint8_t>(environment_segment & 0xFF);
  psp[0x2D] = static_cast<uint8_t>(environment_segment >> 8);
  if (!environment_block.empty()) {
    environment = std::move(environment_block);
    return;
  }
  environment.clear();
  for (const char* var : {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;C:\\", "PROMPT=$P$G", "BLASTER=A220 I7 D1 T3"}) {
    for (const char* p = var; *p != 0; ++p) environment.push_back(static_cast<uint8_t>(*p));
    environment.push_back(0);
  }
  environment.push_back(0);  // the empty string that ends the variables
  environment.push_back(1);  // count of strings that follow
  environment.push_back(0);
  environment.insert(environment.end(), program_path.begin(), program_path.end());
  environment.push_back(0);
}

uint8_t DosState::memory_at(uint16_t segment, uint16_t offset) const {
  if (segment == psp_segment && offset < psp.size()) return psp[offset];
  if (segment == environment_segment && offset < environment.size()) return environment[offset];
  return 0;
}

std::string dos_program_path() {
  const uint16_t psp = dos_get_psp();
  const auto env = static_cast<uint16_t>(far_peek(psp, 0x2C) | far_peek(psp, 0x2D) << 8);
  std::string path;
  int zeros = 0;
  bool found = false;
  // The offset is 16-bit: a block without the empty string wraps instead of running off.
  for (uint32_t at = 0; at < 0x10000; ++at) {
    const uint8_t b = far_peek(env, static_cast<uint16_t>(at));
    if (b == 0) {
      ++zeros;
      if (found) break;
      if (zeros == 2) {
        found = true;
        at += 2;  // the count word of the strings that follow
      }
    } else {
      zeros = 0;
      if (found) path.push_back(static_cast<char>(b));
    }
  }
  machine().dos().own_path = path;
  return path;
}

}  // namespace kelp
