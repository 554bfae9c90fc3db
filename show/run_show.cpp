// SPDX-License-Identifier: MIT
// The main sequence from start to exit, in the original's order.

#include "console/console_services.h"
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
  show_crunched_screen(stored_or_carried(carried_pieces.opening, opening_screen), 0);
  hold_two_seconds();

  save_palette();
  fade_out_palette(0);
  console_clear();
  show_crunched_screen(stored_or_carried(carried_pieces.backdrop, backdrop_screen), 0);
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
