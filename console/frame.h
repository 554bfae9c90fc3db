// SPDX-License-Identifier: MIT
#pragma once
// What the display shows at one frame, handed from the machine to a presenter.

#include <array>
#include <cstdint>
#include <memory>

#include "console/text_screen.h"

namespace kelp {

struct Frame {
  uint64_t number = 0;
  uint64_t machine_ns = 0;
  std::array<uint8_t, text_page_bytes> text{};
  std::array<DacColor, 256> dac{};
  uint8_t mode = 3;
  bool blink_visible = true;             // phase of attribute bit 7: glyph shown or hidden
  bool blink_enabled = true;             // attribute bit 7 blinks; clear: it brightens the background
  std::shared_ptr<const FontBits> font;  // the glyphs drawn; null: the VGA's own
  HardwareCursor cursor;

  TextCell cell(int row, int column) const {  // 1-based
    const size_t at = static_cast<size_t>(((row - 1) * screen_columns + (column - 1)) * 2);
    return {text[at], text[at + 1]};
  }
};

// Called on the show's thread at every frame boundary of machine time; must be quick.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void on_frame(const Frame& frame) = 0;
  // Whether `next` would look different from what the sink last took. In real time the
  // machine holds itself to the host's clock only at frames that do; a sink that keeps
  // every frame says yes to all.
  virtual bool differs(const Frame& next) { return (void)next, true; }
};

}  // namespace kelp
