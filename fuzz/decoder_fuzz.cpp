// SPDX-License-Identifier: MIT
// Any bytes as a crunched-screen record, drawn at any start offset in any mode: the
// decoder must stay inside the record and the video memory.

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/machine.h"
#include "screens/crunched_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint16_t start = static_cast<uint16_t>(data[0] | data[1] << 8);
  const uint8_t modes[4] = {3, 2, 7, 0x13};
  kelp::MachineConfig config;
  config.start_of_day_ns = 0;
  kelp::Machine machine(config);
  machine.screen().force_mode_number(modes[data[2] & 3]);
  const std::span<const uint8_t> record(data + 3, size - 3);
  machine.run([&] { kelp::show_crunched_screen(kelp::CrunchedScreen{record}, start); });
  return 0;
}
