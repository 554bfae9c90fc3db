// SPDX-License-Identifier: MIT
#pragma once
// A frame of blank cells in light grey on black, the default DAC, no cursor: what tests
// of the renderer and the painter draw their few cells on.

#include <cstddef>

#include "console/frame.h"
#include "console/text_screen.h"

namespace kelp {

inline Frame test_frame() {
  Frame f;
  for (size_t i = 0; i < f.text.size(); i += 2) {
    f.text[i] = 0x20;
    f.text[i + 1] = 0x07;
  }
  for (int i = 0; i < 64; ++i) f.dac[static_cast<size_t>(i)] = default_dac_entry(i);
  f.cursor.hidden = true;
  return f;
}

}  // namespace kelp
