// SPDX-License-Identifier: MIT
// Any bytes as a MOD or S3M: the converter writes a GDM that the packer takes as the
// engine would load it, or throws its own one-line error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "modules/conversion.h"
#include "tools/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelp::modules::Conversion c;
  try {
    c = kelp::modules::convert(std::span(data, size));
  } catch (const kelp::modules::ConversionError& e) {
    if (std::string(e.what()).find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  if (c.source == kelp::modules::Format::gdm) return 0;  // taken as it is; the packer checks it
  try {
    kelp::pack::check_module(c.bytes);
  } catch (const std::runtime_error&) {
    __builtin_trap();
  }
  return 0;
}
