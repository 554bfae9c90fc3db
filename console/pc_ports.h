// SPDX-License-Identifier: MIT
#pragma once
// The machine as the program's own code reaches it: ports, video memory, the
// BIOS and DOS calls that are not runtime services. All go to the current machine.

#include <cstdint>
#include <string_view>

namespace kelp {

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
// IN until (value & mask) == want; returns the last value read.
uint8_t port_poll_until(uint16_t port, uint8_t mask, uint8_t want);
void video_store_cell(uint16_t segment, uint16_t offset, uint8_t character, uint8_t attribute);
uint8_t bios_video_mode();  // INT 10h, AH = 0Fh
// INT 10h, AX = 1110h: 256 glyphs of 16 lines into the character generator.
void bios_load_user_font(const uint8_t* bits);
void bios_load_rom_font();                     // INT 10h, AX = 1114h: the ROM's 8x16 glyphs again
void dos_print_string(std::string_view text);  // INT 21h, AH = 09h: up to the '$'
uint16_t dos_get_psp();                        // INT 21h, AH = 51h
uint8_t far_peek(uint16_t segment, uint16_t offset);

}  // namespace kelp
