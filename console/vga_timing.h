// SPDX-License-Identifier: MIT
#pragma once
// Raster timing of the 80 x 25 text mode as a pure function of machine time.

#include <cstdint>

#include "console/vga_registers.h"

namespace kelp::vga {

__extension__ typedef unsigned __int128 u128;

// The VGA's 28.322 MHz crystal, which the 720-dot text modes use. The counts below are the
// CRT controller's values that the BIOS sets for mode 3: horizontal total 5Fh (+5 character
// clocks of 9 dots), vertical total 1BFh (+2), display end 18Fh, retrace 19Ch to 19Eh.
inline constexpr uint64_t dot_clock_hz = 28'322'000;
inline constexpr uint64_t dots_per_line = 900;
inline constexpr uint64_t visible_dots = 720;
inline constexpr uint64_t lines_per_frame = 449;
inline constexpr uint64_t visible_lines = 400;
inline constexpr uint64_t retrace_first_line = 412;
inline constexpr uint64_t retrace_lines = 2;
inline constexpr uint64_t dots_per_frame = dots_per_line * lines_per_frame;

// Dot count reached at machine time t (whole dots elapsed since time 0).
constexpr uint64_t dots_at(uint64_t ns) {
  return static_cast<uint64_t>(static_cast<u128>(ns) * dot_clock_hz / 1'000'000'000u);
}

// First machine time (ns) at which at least `dots` dots have elapsed.
constexpr uint64_t time_of_dot(uint64_t dots) {
  const u128 scaled = static_cast<u128>(dots) * 1'000'000'000u;
  return static_cast<uint64_t>((scaled + dot_clock_hz - 1) / dot_clock_hz);
}

constexpr uint64_t frame_at(uint64_t ns) { return dots_at(ns) / dots_per_frame; }
constexpr uint64_t frame_start(uint64_t frame) { return time_of_dot(frame * dots_per_frame); }

// A frame is taken for presentation when its scan reaches the end of the text, as the
// bottom line is drawn: a DAC write made during the scan is on the screen by then, and
// one made in the blanking after the retrace belongs to the next frame.
inline constexpr uint64_t presentation_dot = visible_lines * dots_per_line;
constexpr uint64_t presentation_time(uint64_t frame) { return time_of_dot(frame * dots_per_frame + presentation_dot); }
// The last frame presented by time t; frames_presented_by(t) == 0 before the first one.
constexpr uint64_t frames_presented_by(uint64_t ns) {
  const uint64_t dots = dots_at(ns);
  return dots < presentation_dot ? 0 : (dots - presentation_dot) / dots_per_frame + 1;
}

struct StatusReading {
  uint8_t status;
  uint64_t valid_until_ns;  // the first time at which the status may differ
};

struct StatusWindow {
  uint8_t status;
  uint64_t end;  // first dot of the frame past this window
};

// The status byte over the stretch of the frame that holds dot `in_frame`.
constexpr StatusWindow window_at(uint64_t in_frame) {
  const uint64_t line = in_frame / dots_per_line;
  const uint64_t dot = in_frame % dots_per_line;
  if (line < visible_lines) {
    if (dot < visible_dots) return {0, line * dots_per_line + visible_dots};
    return {status_display_disabled, (line + 1) * dots_per_line};
  }
  if (line < retrace_first_line) return {status_display_disabled, retrace_first_line * dots_per_line};
  if (line < retrace_first_line + retrace_lines)
    return {status_display_disabled | status_vertical_retrace, (retrace_first_line + retrace_lines) * dots_per_line};
  return {status_display_disabled, dots_per_frame};
}

// Input status register at machine time t, and how long that value holds.
constexpr StatusReading status_at(uint64_t ns) {
  const uint64_t dots = dots_at(ns);
  const uint64_t in_frame = dots % dots_per_frame;
  const StatusWindow w = window_at(in_frame);
  return {w.status, time_of_dot(dots - in_frame + w.end)};
}

// Earliest time at or after t at which (status & mask) == want; UINT64_MAX if never.
constexpr uint64_t next_status_match(uint64_t ns, uint8_t mask, uint8_t want) {
  const uint64_t dots = dots_at(ns);
  uint64_t in_frame = dots % dots_per_frame;
  uint64_t base = dots - in_frame;
  // Every window of two whole frames: a status that never shows by then never will.
  for (int i = 0; i < 4 * static_cast<int>(lines_per_frame); ++i) {
    const StatusWindow w = window_at(in_frame);
    if ((w.status & mask) == want) return i == 0 ? ns : time_of_dot(base + in_frame);
    in_frame = w.end;
    if (in_frame == dots_per_frame) {
      base += dots_per_frame;
      in_frame = 0;
    }
  }
  return UINT64_MAX;
}

}  // namespace kelp::vga
