// SPDX-License-Identifier: MIT
// The runtime services the show calls, written over the emulated machine so that each
// costs its machine time and touches only what the original touched.

#include "console/console_services.h"

#include <cmath>

#include "console/dos_clock.h"
#include "console/machine.h"
#include "console/vga_registers.h"

namespace kelp {

namespace {

ConsoleState& enter_service(uint64_t extra_ns = 0) {
  Machine& m = machine();
  m.advance(cost::console_service_ns + extra_ns);
  ConsoleState& c = m.dos().console;
  if (!c.touched) {
    c.touched = true;
    m.screen().cursor().hidden = true;
  }
  return c;
}

void move_hardware_cursor(const ConsoleState& c) {
  HardwareCursor& hw = machine().screen().cursor();
  hw.row = static_cast<uint8_t>(c.row - 1);
  hw.column = static_cast<uint8_t>((c.column > 80 ? 80 : c.column) - 1);
  hw.hidden = true;
}

void blank_rows(int top, int bottom, uint8_t attribute) {
  TextScreen& s = machine().screen();
  for (int r = top; r <= bottom; ++r)
    for (int col = 1; col <= screen_columns; ++col) s.set_cell(r, col, {0x20, attribute});
}

void scroll_view_up(const ConsoleState& c) {
  Machine& m = machine();
  m.advance(cost::bios_video_call_ns);
  TextScreen& s = m.screen();
  for (int r = c.view_top; r < c.view_bottom; ++r)
    for (int col = 1; col <= screen_columns; ++col) s.set_cell(r, col, s.cell(r + 1, col));
  blank_rows(c.view_bottom, c.view_bottom, c.attribute);
}

void line_end(ConsoleState& c) {
  c.column = 1;
  if (c.row == c.screen_rows) c.row = c.view_bottom;
  if (c.row == c.view_bottom) {
    scroll_view_up(c);
  } else {
    ++c.row;
  }
}

void store_char(ConsoleState& c, uint8_t byte) {
  if (c.column > c.width) line_end(c);
  Machine& m = machine();
  m.advance(cost::console_print_char_ns);
  m.store_text_cell(vga::colour_text_segment, static_cast<uint16_t>(((c.row - 1) * 80 + (c.column - 1)) * 2), byte,
                    c.attribute);
  ++c.column;
}

}  // namespace

void console_clear() {
  ConsoleState& c = enter_service(cost::bios_video_call_ns);
  blank_rows(c.view_top, c.view_bottom, c.attribute);
  c.row = c.view_top;
  c.column = 1;
  move_hardware_cursor(c);
}

void console_locate(int16_t row, int16_t column) {
  ConsoleState& c = enter_service();
  const bool row_ok = (row >= c.view_top && row <= c.view_bottom) || row == c.screen_rows;
  if (!row_ok || column < 1 || column > c.width) return;  // the runtime would refuse the call
  c.row = static_cast<uint8_t>(row);
  c.column = static_cast<uint8_t>(column);
  move_hardware_cursor(c);
}

void console_set_color(int16_t foreground) {
  ConsoleState& c = enter_service();
  if (foreground < 0 || foreground > 31) return;
  c.foreground = static_cast<uint8_t>(foreground);
  c.attribute = static_cast<uint8_t>((c.foreground >= 16 ? 0x80 : 0) + (c.background & 7) * 16 + (c.foreground & 15));
}

void console_print(std::string_view text, LineEnd end) {
  ConsoleState& c = enter_service();
  const int left = c.column > c.width ? 0 : c.width - (c.column - 1);
  if (!text.empty() && static_cast<int>(text.size()) > left && c.column != 1) line_end(c);
  for (char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    switch (byte) {
      case 0x07:  // bell: no sound device for it; nothing is stored
        break;
      case 0x0A:
        line_end(c);
        break;
      case 0x0D:
        c.column = 1;
        break;
      default:
        store_char(c, byte);
    }
  }
  if (end == LineEnd::yes) line_end(c);
  move_hardware_cursor(c);
}

void console_set_view(int16_t top, int16_t bottom) {
  ConsoleState& c = enter_service();
  if (top < 1 || top > bottom || bottom > c.screen_rows) return;
  c.view_top = static_cast<uint8_t>(top);
  c.view_bottom = static_cast<uint8_t>(bottom);
  c.row = c.view_top;
  c.column = 1;
  move_hardware_cursor(c);
}

std::string console_poll_key() {
  enter_service(cost::bios_key_call_ns);
  machine().watch_keyboard();
  const auto key = machine().keyboard().pop();
  if (!key) return {};
  if (key->character != 0) return std::string(1, static_cast<char>(key->character));
  return std::string{'\0', static_cast<char>(key->scan)};
}

float timer_seconds() {
  Machine& m = machine();
  m.advance(cost::timer_seconds_ns);
  // The reading changes only with the tick: keep the last conversion.
  thread_local uint64_t last_ticks = UINT64_MAX;
  thread_local float last_seconds = 0;
  const uint64_t ticks = m.ticks_since_midnight();
  if (ticks != last_ticks) {
    last_ticks = ticks;
    last_seconds = clock_to_seconds(dos_clock::time_of_day(ticks));
  }
  return last_seconds;
}

float clock_to_seconds(const dos_clock::TimeOfDay& t) {
  const long double hundredths = ((t.hours * 60.0L + t.minutes) * 60.0L + t.seconds) * 100.0L + t.hundredths;
  return static_cast<float>(hundredths / 100.0L);
}

void sleep_seconds(int32_t seconds) {
  Machine& m = machine();
  m.advance(cost::console_service_ns);
  const bool limited = seconds > 0 && seconds < 131'072;
  const uint64_t limit =
      limited ? 18ull * static_cast<uint64_t>(seconds) + (static_cast<uint64_t>(seconds) + 2) / 5 : 0;
  const uint64_t start_tick = m.timer_ticks();
  m.watch_keyboard();
  const uint64_t keys_before = m.keys_gone_down();
  while (true) {
    m.advance(cost::sleep_poll_ns);
    m.watch_keyboard();
    if (m.keys_gone_down() != keys_before) return;
    if (limited && m.timer_ticks() - start_tick >= limit) return;
  }
}

void console_reset_text_mode() {
  ConsoleState& c = enter_service(cost::bios_video_call_ns);
  Machine& m = machine();
  if (m.screen().mode() == 2) return;  // already there: nothing changes, not even the DAC
  m.advance(cost::mode_set_ns);
  m.screen().set_mode(2);
  c.view_top = 1;
  c.view_bottom = 24;
  c.foreground = 7;
  c.background = 0;
  c.attribute = 0x07;
  c.row = 1;
  c.column = 1;
  move_hardware_cursor(c);
}

void program_end() {
  Machine& m = machine();
  m.advance(cost::dos_call_ns);
  m.dos().files.close_all();
  ConsoleState& c = m.dos().console;
  if (c.touched && m.screen().mode() != c.startup.mode) {
    m.advance(cost::mode_set_ns);
    m.screen().set_mode(c.startup.mode);
  }
  HardwareCursor& hw = m.screen().cursor();
  hw.start_line = c.startup.cursor.start_line;
  hw.end_line = c.startup.cursor.end_line;
  hw.hidden = false;
  m.advance(cost::dos_call_ns);  // the frame after this shows the restored display
  throw ProgramExit{0};
}

int32_t mem_free_far() {
  Machine& m = machine();
  m.advance(cost::console_service_ns);
  return m.dos().far_heap_free;
}

int32_t mem_adjust_far_heap(int32_t change) {
  Machine& m = machine();
  m.advance(cost::dos_call_ns);
  int32_t& free_bytes = m.dos().far_heap_free;
  if (change < 0) {
    const int64_t paragraphs = (-static_cast<int64_t>(change) + 15) / 16;
    const int64_t back = std::min<int64_t>(paragraphs * 16, free_bytes);
    free_bytes -= static_cast<int32_t>(back);
  } else {
    free_bytes += change;
  }
  return free_bytes;
}

int16_t file_next_free_number() {
  Machine& m = machine();
  m.advance(cost::console_service_ns);
  return static_cast<int16_t>(m.dos().files.next_free_number());
}

void file_open_binary(const std::string& name, int16_t number) {
  Machine& m = machine();
  m.advance(cost::file_service_ns);
  DosState& dos = m.dos();
  dos.files.open_binary(name, number, dos.own_path.empty() || name != dos.own_path);
}

int16_t file_dos_handle(int16_t number) {
  Machine& m = machine();
  m.advance(cost::console_service_ns);
  return static_cast<int16_t>(m.dos().files.handle(number));
}

void file_close(int16_t number) {
  Machine& m = machine();
  m.advance(cost::file_service_ns);
  m.dos().files.close(number);
}

int16_t real_to_int16(float value) {
  const float rounded = std::nearbyint(value);                           // the default rounding mode: halves to even
  if (!(rounded >= -32768.0f && rounded <= 32767.0f)) return INT16_MIN;  // overflow: no valid result
  return static_cast<int16_t>(rounded);
}

float floor_real(float value) { return std::floor(value); }

}  // namespace kelp
