// SPDX-License-Identifier: MIT
#pragma once
// The VGA registers and memory windows this program touches, named as a hardware
// reference names them. No other file writes these numbers.

#include <cstdint>

namespace kelp::vga {

// DAC Address Read Mode register (write only): the entry that the next three reads of
// the data register return, red, green, blue; the entry then advances by one.
inline constexpr uint16_t dac_read_index = 0x3C7;
// DAC Address Write Mode register: the entry that the next three writes of the data
// register set; the colour takes effect after the third (blue) write.
inline constexpr uint16_t dac_write_index = 0x3C8;
// DAC Data register: one 6-bit component per access, in the order red, green, blue.
inline constexpr uint16_t dac_data = 0x3C9;
// Attribute Controller address/data register: the first write after a read of Input
// Status #1 selects a register (bits 0..4; bit 5 keeps the palette on the display), the
// next write sets it, and so on alternately.
inline constexpr uint16_t attribute_controller = 0x3C0;
inline constexpr uint8_t attribute_palette_address_source = 0x20;
// Attribute Mode Control register; its bit 3 makes attribute bit 7 blink, clear it gives
// sixteen background colours. The text modes set 0x0C (blinking, line graphics).
inline constexpr uint8_t attribute_mode_control = 0x10;
inline constexpr uint8_t mode_control_blink = 0x08;
inline constexpr uint8_t mode_control_text_default = 0x0C;
// Input Status #1 register (read only, colour addressing): the display's raster state.
inline constexpr uint16_t input_status_1 = 0x3DA;

// Input Status #1, bit 0 (Display Enable, inverted): set while the beam is not drawing
// the picture, in every horizontal or vertical blank.
inline constexpr uint8_t status_display_disabled = 0x01;
// Input Status #1, bit 3 (Vertical Retrace): set while the vertical sync pulse runs.
inline constexpr uint8_t status_vertical_retrace = 0x08;

// Text video memory: segment of the colour text modes (2, 3) and of the monochrome mode 7.
inline constexpr uint16_t colour_text_segment = 0xB800;
inline constexpr uint16_t mono_text_segment = 0xB000;

}  // namespace kelp::vga
