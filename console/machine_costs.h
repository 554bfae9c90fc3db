// SPDX-License-Identifier: MIT
#pragma once
// The one table of what every emulated access costs in machine time, in nanoseconds.
// The figures are those of a mid-90s 486 with an ISA VGA card; pacing of every
// effect follows from them together with the display timing. Each says where it comes
// from: a bus timing where the ISA bus fixes it, else an estimate, kept fixed so every run
// is the same.

#include <cstdint>

namespace kelp::cost {

// An IN or OUT through the ISA bus: an 8-bit I/O cycle is 6 bus clocks at 8.33 MHz with the
// default wait states (0.72 us); the 486's own IN/OUT time brings it to about 1 us.
inline constexpr uint64_t port_access_ns = 1'000;
// One 16-bit store of a text cell into video memory across the ISA bus: a 16-bit memory
// cycle is 3 bus clocks (0.36 us); estimated with the wait states a VGA adds while its
// display fetch holds the memory.
inline constexpr uint64_t text_cell_store_ns = 600;
// A read of one byte of ordinary memory (the environment block scan); estimated, with the
// loop around it.
inline constexpr uint64_t memory_read_ns = 100;
// The BIOS and DOS calls and the runtime's services below: estimates of the code each runs
// on a 486 at 33 MHz, in tens of microseconds.
// A video BIOS call (INT 10h): the ROM code and its own port traffic.
inline constexpr uint64_t bios_video_call_ns = 20'000;
// A keyboard BIOS call (INT 16h) that finds the buffer state.
inline constexpr uint64_t bios_key_call_ns = 10'000;
// A DOS call (INT 21h) through the dispatcher.
inline constexpr uint64_t dos_call_ns = 30'000;
// The runtime's clock read: DOS get-time plus the real arithmetic on the coprocessor.
inline constexpr uint64_t timer_seconds_ns = 40'000;
// Entry into a console service of the runtime (argument checks, state updates).
inline constexpr uint64_t console_service_ns = 20'000;
// Each character the runtime's print routine stores, beyond the cell store itself.
inline constexpr uint64_t console_print_char_ns = 1'500;
// One turn of the pause loop that watches the tick count and the key flag.
inline constexpr uint64_t sleep_poll_ns = 5'000;
// Opening, closing or positioning a file through DOS, including the disk cache hit.
inline constexpr uint64_t file_service_ns = 200'000;
// Setting a video mode: the BIOS reloads fonts, palettes and clears video memory; estimated
// from that traffic across the ISA bus at the costs above.
inline constexpr uint64_t mode_set_ns = 25'000'000;

}  // namespace kelp::cost
