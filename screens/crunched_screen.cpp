// SPDX-License-Identifier: MIT
// The crunched-screen decoder, as the original wrote it: into video memory by offset.

#include "screens/crunched_screen.h"

#include <algorithm>

#include "console/pc_ports.h"
#include "console/vga_registers.h"

namespace kelp {

uint16_t locate_text_buffer() {
  switch (bios_video_mode()) {
    case 7:
      return vga::mono_text_segment;
    case 2:
    case 3:
      return vga::colour_text_segment;
    default:
      return 0;
  }
}

void show_crunched_screen(const CrunchedScreen& screen, uint16_t start_offset) {
  const uint16_t segment = locate_text_buffer();
  if (segment == 0) {
    dos_print_string("Unsupported Video Mode\r\n$");
    return;
  }
  const uint16_t length = screen.length();
  if (length == 0) return;
  const std::span<const uint8_t> stream = screen.stream();
  // Never more than the record really holds.
  const auto counted = static_cast<uint16_t>(std::min<size_t>(length, stream.size()));
  DecoderState state{segment, start_offset, start_offset, 0x00, counted};
  decode_crunched_screen(stream.first(counted), state);
}

void decode_crunched_screen(std::span<const uint8_t> stream, DecoderState& s) {
  size_t at = 0;
  while (s.remaining > 0) {
    const uint8_t b = stream[at];
    uint16_t taken = 1;
    if (b >= crunch::first_char) {
      put_cells(s.segment, b, s.attribute, 1, s.write_offset);
    } else if (b < crunch::background_first) {
      s.attribute = static_cast<uint8_t>((s.attribute & 0xF0) | b);
    } else if (b < crunch::new_line) {
      s.attribute = static_cast<uint8_t>((s.attribute & 0x8F) | (b - crunch::background_first) << 4);
    } else if (b == crunch::new_line) {
      s.line_start = static_cast<uint16_t>(s.line_start + 160);
      s.write_offset = s.line_start;
    } else if (b == crunch::space_run) {
      if (s.remaining < 2) return;  // the count ends inside the operand: draw nothing more
      put_cells(s.segment, 0x20, s.attribute, stream[at + 1] + 1, s.write_offset);
      taken = 2;
    } else if (b == crunch::char_run) {
      if (s.remaining < 3) return;
      put_cells(s.segment, stream[at + 2], s.attribute, stream[at + 1] + 1, s.write_offset);
      taken = 3;
    } else if (b == crunch::blink_toggle) {
      s.attribute ^= 0x80;
    }  // 0x1C..0x1F: nothing but the count
    at += taken;
    s.remaining = static_cast<uint16_t>(s.remaining - taken);
  }
}

void put_cells(uint16_t segment, uint8_t character, uint8_t attribute, int count, uint16_t& write_offset) {
  for (int i = 0; i < count; ++i) {
    if (segment == vga::colour_text_segment) {
      // Wait until the beam draws the picture (bit 0 clear, not in the vertical blank):
      // each cell is stored during the visible part of a scan line.
      port_poll_until(vga::input_status_1, vga::status_display_disabled, 0x00);
      port_poll_until(vga::input_status_1, vga::status_display_disabled | vga::status_vertical_retrace, 0x00);
    }
    video_store_cell(segment, write_offset, character, attribute);
    write_offset = static_cast<uint16_t>(write_offset + 2);
  }
}

}  // namespace kelp
