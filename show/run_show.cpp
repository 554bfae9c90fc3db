// SPDX-License-Identifier: MIT
// The main sequence from start to exit, in the original's order.

#include "console/console_services.h"
#include "console/pc_ports.h"
#include "console/text_screen.h"
#include "console/vga_registers.h"
#include "music/embedded_resources.h"
#include "music/music_engine.h"
#include "palette/palette.h"
#include "screens/crunched_screen.h"
#include "screens/stored_screens.h"
#include "show/show.h"
#include "show/show_state.h"
#include "show/texts.h"

namespace kelp {

namespace {

constexpr int32_t memory_reserve = 70'000;

void hand_memory_back() {
  const int32_t free_bytes = mem_free_far();
  const int32_t reserve = free_bytes - memory_reserve;
  mem_adjust_far_heap(-reserve);
}

// A picture that a loader built from a group's files carries stands in for ours.
CrunchedScreen stored_or_carried(const std::optional<CarriedPicture>& carried, const CrunchedScreen& stored) {
  return carried ? CrunchedScreen{carried->record} : stored;
}

// A group's picture drawn for bright backgrounds has blinking turned off while it shows,
// as the artist's editor had it; the attribute controller's mode control register.
void set_blinking(bool on) {
  port_in(vga::input_status_1);  // the address/data flip-flop to the address
  port_out(vga::attribute_controller, vga::attribute_mode_control | vga::attribute_palette_address_source);
  port_out(vga::attribute_controller,
           on ? vga::mode_control_text_default : vga::mode_control_text_default & ~vga::mode_control_blink);
}

bool ice(const std::optional<CarriedPicture>& picture) { return picture && picture->ice; }

// A group's picture with a palette of its own shows in it: the sixteen text colours'
// DAC entries, which the fades then go to and from.
void write_text_colours(const std::array<uint8_t, 48>& levels) {
  for (int16_t i = 0; i < 16; ++i)
    dac_write(attribute_palette[static_cast<size_t>(i)], levels[static_cast<size_t>(3 * i)],
              levels[static_cast<size_t>(3 * i + 1)], levels[static_cast<size_t>(3 * i + 2)]);
}

std::array<uint8_t, 48> read_text_colours() {
  std::array<uint8_t, 48> levels{};
  for (int16_t i = 0; i < 16; ++i) {
    int16_t rgb[3];
    dac_read(attribute_palette[static_cast<size_t>(i)], rgb[0], rgb[1], rgb[2]);
    for (int k = 0; k < 3; ++k) levels[static_cast<size_t>(3 * i + k)] = static_cast<uint8_t>(rgb[k]);
  }
  return levels;
}

// The palette the backdrop fades in to: its own, or the mode's that the opening's own replaced.
void fade_target(const std::array<uint8_t, 48>& levels) {
  for (int16_t i = 0; i < 16; ++i) {
    const size_t slot = static_cast<size_t>(4 * attribute_palette[static_cast<size_t>(i)]);
    for (size_t k = 0; k < 3; ++k) saved_palette.slots[slot + 2 + k] = levels[3 * static_cast<size_t>(i) + k];
  }
}

void start_music() {
  int32_t driver_offset = DRIVER_OFFSET();
  int16_t rate = 22, buffer_size = 4096, port = -1, irq = 255, dma = 255;
  if (engine_load_driver(own_path, driver_offset, rate, buffer_size, port, irq, dma) != 0) {
    music_on = 0;
    return;
  }
  own_file_number = file_next_free_number();
  file_open_binary(own_path, own_file_number);
  own_file_handle = file_dos_handle(own_file_number);
  module_status = 0;
  int32_t module_offset = MODULE_OFFSET();
  engine_load_module(own_file_handle, module_offset, module_status, module_header);
  if (module_status != 0) {
    music_on = 0;
    return;
  }
  channel_count = count_channels(module_header);
  int16_t boost = 0;
  engine_start_output(channel_count, boost);
  engine_start_music();
  music_on = 1;
}

}  // namespace

void run_show() {
  hand_memory_back();
  for (int i = 1; i <= credit_line_count; ++i)
    credit_lines[static_cast<size_t>(i)] = carried_pieces.credit_lines
                                               ? (*carried_pieces.credit_lines)[static_cast<size_t>(i - 1)]
                                               : std::string(texts::credit_lines[static_cast<size_t>(i - 1)]);
  own_path = get_own_path();
  start_music();

  console_clear();
  const auto& opening = carried_pieces.opening;
  const auto& backdrop = carried_pieces.backdrop;
  std::array<uint8_t, 48> mode_colours{};
  if (opening && opening->palette) {
    mode_colours = read_text_colours();
    write_text_colours(*opening->palette);
  }
  if (ice(opening)) set_blinking(false);
  if (opening && !opening->font.empty()) bios_load_user_font(opening->font.data());
  show_crunched_screen(stored_or_carried(opening, opening_screen), 0);
  hold_two_seconds();

  save_palette();
  if (backdrop && backdrop->palette) {
    fade_target(*backdrop->palette);
  } else if (opening && opening->palette) {
    fade_target(mode_colours);
  }
  fade_out_palette(0);
  console_clear();
  if (ice(opening) != ice(backdrop)) set_blinking(!ice(backdrop));
  if (backdrop && !backdrop->font.empty()) {
    bios_load_user_font(backdrop->font.data());
  } else if (opening && !opening->font.empty()) {
    bios_load_rom_font();
  }
  show_crunched_screen(stored_or_carried(backdrop, backdrop_screen), 0);
  fade_in_palette();

  run_credit_cycle();
  run_closing();

  if (music_on == 1) {
    engine_stop_music();
    engine_stop_output();
    engine_unload_module();
    engine_free_driver();
  }
  file_close(1);
  program_end();
}

}  // namespace kelp
