// SPDX-License-Identifier: MIT
// Any bytes as XBin: a picture whose rows all have its width, or the reader's own error.

#include "fuzz/picture_reader_checks.h"
#include "pictures/xbin_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return check_picture_reader(kelp::pictures::read_xbin, data, size);
}
