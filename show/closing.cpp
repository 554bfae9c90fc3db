// SPDX-License-Identifier: MIT
// The closing sequence: block wipe, end screen faded by its colour, volume ramp, black.

#include "console/console_services.h"
#include "music/embedded_resources.h"
#include "music/music_engine.h"
#include "palette/palette.h"
#include "show/show.h"
#include "show/show_state.h"
#include "show/texts.h"

namespace kelp {

namespace {
constexpr int16_t block_colour = 1;
constexpr int16_t background_colour = 0;
constexpr int16_t text_colour = 7;
constexpr std::string_view full_block = "\xDB";

void block_wipe() {
  int16_t left = 0, right = 81, level = 0;
  console_set_view(1, 25);
  do {
    ++level;
    ++left;
    --right;
    for (int16_t row = 1; row <= 23; row += 2) {
      console_locate(row, left);
      console_print(full_block, LineEnd::no);
      console_locate(static_cast<int16_t>(row + 1), right);
      console_print(full_block, LineEnd::no);
    }
    console_locate(25, left);
    console_print(full_block, LineEnd::no);
    if (level > 63) level = 63;
    set_dac_color(block_colour, level, level, level);
    wait_vertical_retrace();
  } while (right != 1);
}

// A group's end screen: each row that holds text, from its first column.
void write_carried_end_screen(const std::vector<std::string>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].empty()) continue;
    console_locate(static_cast<int16_t>(i + 1), 1);
    console_print(rows[i], LineEnd::no);
  }
}

void write_end_screen() {
  // Ours, carried unchanged (as kelp-loader new writes it), is written as the show
  // writes it, so that it runs exactly as ours does.
  if (carried_pieces.end_screen && *carried_pieces.end_screen != texts::end_screen_rows()) {
    write_carried_end_screen(*carried_pieces.end_screen);
    return;
  }
  for (int16_t i = 0; i < 3; ++i) {
    console_locate(static_cast<int16_t>(2 + i), 1);
    console_print(texts::file_list[static_cast<size_t>(i)], LineEnd::yes);
  }
  console_locate(7, 1);
  for (std::string_view line : texts::logo) console_print(line, LineEnd::yes);
  console_print("", LineEnd::yes);
  console_print(texts::sign_off, LineEnd::yes);
}

}  // namespace

void run_closing() {
  console_set_color(block_colour);
  set_dac_color(block_colour, 0, 0, 0);
  block_wipe();

  int16_t level = 0;
  do {
    ++level;
    set_dac_color(background_colour, level, level, level);
  } while (level != 63);

  console_set_color(text_colour);
  set_dac_color(text_colour, 63, 63, 63);
  write_end_screen();
  wait_vertical_retrace();

  level = 63;
  do {
    --level;
    set_dac_color(text_colour, level, level, level);
    wait_vertical_retrace();
  } while (level != 0);

  sleep_seconds(2);

  level = 0;
  int16_t volume = 0;
  if (music_on == 1) volume = 64;
  do {
    ++level;
    set_dac_color(text_colour, level, level, level);
    if (music_on == 1) {
      --volume;
      engine_set_volume(volume);
    }
    wait_vertical_retrace();
  } while (level != 63);

  fade_out_palette(0);
  console_clear();
  console_reset_text_mode();
}

}  // namespace kelp
