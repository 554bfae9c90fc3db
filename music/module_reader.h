// SPDX-License-Identifier: MIT
#pragma once
// How every engine finds its driver block and its module: through the program's own file
// and the DOS handle the show opened, with the status codes the original engine gave.

#include <cstdint>
#include <string>
#include <vector>

#include "music/music_engine.h"

namespace kelp {

// The engine's status codes besides the DOS error codes of failed file operations.
namespace engine_status {
inline constexpr int16_t no_card = 1;
inline constexpr int16_t bad_module = 3;
inline constexpr int16_t no_memory = 4;
inline constexpr int16_t no_buffer_memory = 9;  // for the output buffer, when the driver loads
inline constexpr int16_t dos_open_offset = 40;  // added to the DOS error of a failed open
inline constexpr int16_t dos_invalid_format = 11;
inline constexpr int16_t dos_read_fault = 30;
}  // namespace engine_status

// 0 when `file_name` holds a driver block at `offset`, else the status load_driver reports.
int16_t read_driver_block(const std::string& file_name, int32_t offset);

// What the driver's detection reports for a card at the usual settings: port 220h, IRQ 7, DMA 1.
DriverSettings detected_card(DriverSettings asked);

// The status for the player's answer to a module it was given: 0, out of memory, or not a
// module it can play.
int16_t player_load_status(int xmp_result);

// Reads the module at `offset` of the open `handle` whole into `bytes`. The status is 0, a
// DOS error, bad_module or dos_read_fault; the header is filled whenever it could be read.
ModuleLoad read_module(int handle, int32_t offset, std::vector<char>& bytes);

}  // namespace kelp
