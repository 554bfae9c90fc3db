#include "music/embedded_resources.h"

#include "console/pc_ports.h"

namespace kelp {

// Exported so that neither the compiler nor the linker can fold it away.
volatile ResourceOffsets resource_offsets
    __attribute__((used)) = {{'K', 'E', 'L', 'P', ':', 'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E', 'S', 0, 0}, 0, 0};

std::string get_own_path() {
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
  return path;
}

}  // namespace kelp
