// SPDX-License-Identifier: MIT
// The credit-line cycle, the show's main loop: one line a pass, one key check a pass.

#include <string>
#include <string_view>

#include "console/console_services.h"
#include "palette/palette.h"
#include "show/show.h"
#include "show/show_state.h"

namespace kelp {

namespace {
constexpr int16_t credit_colour = 2;
// The row's 80 blanks, kept so that no pass builds a string.
constexpr std::string_view blank_row =
    "                                                                                ";
static_assert(blank_row.size() == 80);
}  // namespace

void run_credit_cycle() {
  while (true) {
    ++current_line;
    if (current_line > credit_line_count) current_line = 1;
    const std::string& line = credit_lines[static_cast<size_t>(current_line)];
    const int16_t start_column = real_to_int16(static_cast<float>(80 - static_cast<int16_t>(line.size())) / 2.0f);

    console_locate(credit_row, start_column);
    set_dac_color(credit_colour, 0, 0, 0);
    console_set_color(credit_colour);
    console_print(line, LineEnd::yes);

    do {
      ++credit_fade_level;
      set_dac_color(credit_colour, credit_fade_level, credit_fade_level, credit_fade_level);
      wait_vertical_retrace();
    } while (credit_fade_level != 63);

    hold_two_seconds();

    do {
      --credit_fade_level;
      set_dac_color(credit_colour, credit_fade_level, credit_fade_level, credit_fade_level);
      wait_vertical_retrace();
    } while (credit_fade_level != 0);

    console_locate(credit_row, 1);
    console_print(blank_row, LineEnd::yes);

    if (!console_poll_key().empty()) return;
  }
}

}  // namespace kelp
