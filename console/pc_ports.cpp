// SPDX-License-Identifier: MIT
// The show's port, video-memory and BIOS/DOS calls, forwarded to the current machine.

#include "console/pc_ports.h"

#include <algorithm>
#include <memory>

#include "console/machine.h"

namespace kelp {

uint8_t port_in(uint16_t port) { return machine().port_in(port); }

void port_out(uint16_t port, uint8_t value) { machine().port_out(port, value); }

uint8_t port_poll_until(uint16_t port, uint8_t mask, uint8_t want) {
  return machine().poll_port_until(port, mask, want);
}

void video_store_cell(uint16_t segment, uint16_t offset, uint8_t character, uint8_t attribute) {
  machine().store_text_cell(segment, offset, character, attribute);
}

uint8_t bios_video_mode() {
  Machine& m = machine();
  m.advance(cost::bios_video_call_ns);
  return m.screen().mode();
}

void bios_load_user_font(const uint8_t* bits) {
  Machine& m = machine();
  m.advance(cost::bios_video_call_ns);
  auto font = std::make_shared<FontBits>();
  std::copy_n(bits, font->size(), font->begin());
  m.screen().load_font(std::move(font));
}

void bios_load_rom_font() {
  Machine& m = machine();
  m.advance(cost::bios_video_call_ns);
  m.screen().load_font(nullptr);
}

void dos_print_string(std::string_view text) {
  Machine& m = machine();
  m.advance(cost::dos_call_ns);
  for (char c : text) {
    if (c == '$') break;
    m.dos().output.push_back(c);
  }
}

uint16_t dos_get_psp() {
  Machine& m = machine();
  m.advance(cost::dos_call_ns);
  return m.dos().psp_segment;
}

uint8_t far_peek(uint16_t segment, uint16_t offset) { return machine().peek(segment, offset); }

}  // namespace kelp
