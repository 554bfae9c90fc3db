// SPDX-License-Identifier: MIT
// The DAC port sequences and the fades built on them, as the original wrote them.

#include "palette/palette.h"

#include "console/pc_ports.h"
#include "console/vga_registers.h"

namespace kelp {

namespace {

uint8_t low_byte(int16_t v) { return static_cast<uint8_t>(v & 0xFF); }
}  // namespace

SavedPalette saved_palette;

void reset_palette_state() { saved_palette = {}; }

void dac_read(int16_t entry, int16_t& red, int16_t& green, int16_t& blue) {
  port_out(vga::dac_read_index, low_byte(entry));
  red = port_in(vga::dac_data);
  green = port_in(vga::dac_data);
  blue = port_in(vga::dac_data);
}

void dac_write(int16_t entry, int16_t red, int16_t green, int16_t blue) {
  port_out(vga::dac_write_index, low_byte(entry));
  port_out(vga::dac_data, low_byte(red));
  port_out(vga::dac_data, low_byte(green));
  port_out(vga::dac_data, low_byte(blue));
}

// Returns at once inside a retrace: it does not wait for the bit to clear first.
void wait_vertical_retrace() {
  port_poll_until(vga::input_status_1, vga::status_vertical_retrace, vga::status_vertical_retrace);
}

void save_palette() {
  for (int16_t i = 0; i <= 255; ++i) {
    port_out(vga::dac_read_index, low_byte(i));
    auto& s = saved_palette.slots;
    s[static_cast<size_t>(4 * i + 1)] = i;
    s[static_cast<size_t>(4 * i + 2)] = port_in(vga::dac_data);
    s[static_cast<size_t>(4 * i + 3)] = port_in(vga::dac_data);
    s[static_cast<size_t>(4 * i + 4)] = port_in(vga::dac_data);
  }
}

void fade_in_palette() {
  for (int step = 0; step < 63; ++step) {
    for (int16_t e = 0; e <= 63; ++e) {
      int16_t rgb[3];
      dac_read(e, rgb[0], rgb[1], rgb[2]);
      port_out(vga::dac_write_index, low_byte(e));
      for (int k = 0; k < 3; ++k) {
        const int16_t saved = saved_palette.slots[static_cast<size_t>(4 * e + 2 + k)];
        const auto up = static_cast<int16_t>(rgb[k] + 1);
        port_out(vga::dac_data, low_byte(up <= saved ? up : rgb[k]));
      }
    }
    wait_vertical_retrace();
  }
}

void fade_out_palette(int16_t no_wait) {
  for (int step = 0; step < 64; ++step) {
    for (int16_t e = 0; e <= 63; ++e) {
      int16_t rgb[3];
      dac_read(e, rgb[0], rgb[1], rgb[2]);
      port_out(vga::dac_write_index, low_byte(e));
      for (int16_t v : rgb) {
        const auto down = static_cast<int16_t>(v - 1);
        port_out(vga::dac_data, low_byte(down >= 0 ? down : v));
      }
    }
    if (no_wait != 1) wait_vertical_retrace();
  }
}

void set_dac_color(int16_t index, int16_t red, int16_t green, int16_t blue) { dac_write(index, red, green, blue); }

}  // namespace kelp
