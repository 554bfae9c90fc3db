// SPDX-License-Identifier: MIT
#pragma once
// The runtime's console, clock, pause, memory, file and program-end services.

#include <cstdint>
#include <string>
#include <string_view>

#include "console/dos_clock.h"

namespace kelp {

enum class LineEnd : bool { no = false, yes = true };

void console_clear();
void console_locate(int16_t row, int16_t column);
void console_set_color(int16_t foreground);
void console_print(std::string_view text, LineEnd line_end);
void console_set_view(int16_t top, int16_t bottom);
std::string console_poll_key();  // "", one character code, or 0x00 and a scan code

float timer_seconds();
float clock_to_seconds(const dos_clock::TimeOfDay& t);  // in extended precision, then to single
void sleep_seconds(int32_t seconds);

void console_reset_text_mode();
[[noreturn]] void program_end();

int32_t mem_free_far();
int32_t mem_adjust_far_heap(int32_t change);

int16_t file_next_free_number();
void file_open_binary(const std::string& name, int16_t number);
int16_t file_dos_handle(int16_t number);
void file_close(int16_t number);

// Runtime conversions the show's arithmetic relies on.
int16_t real_to_int16(float value);  // nearest, halves to even
float floor_real(float value);

}  // namespace kelp
