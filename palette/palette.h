// SPDX-License-Identifier: MIT
#pragma once
// Fades made by reprogramming the DAC entries of the sixteen text colours.

#include <array>
#include <cstdint>

namespace kelp {

// Slot 4i+1 holds entry i's index, 4i+2..4i+4 its red, green and blue; slot 0 is unused.
struct SavedPalette {
  std::array<int16_t, 1025> slots{};
};

extern SavedPalette saved_palette;
void reset_palette_state();

void dac_read(int16_t entry, int16_t& red, int16_t& green, int16_t& blue);
void dac_write(int16_t entry, int16_t red, int16_t green, int16_t blue);
void wait_vertical_retrace();

void save_palette();
void fade_in_palette();
void fade_out_palette(int16_t no_wait);
void set_dac_color(int16_t index, int16_t red, int16_t green, int16_t blue);

}  // namespace kelp
