// SPDX-License-Identifier: MIT
#pragma once
// Full-screen text pictures in the crunched byte-stream form, and their decoder.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kelp {

// A stored record: width, height and stream length as little-endian words, then the
// stream. The view also knows how many bytes really follow, so that a length word
// that claims more than the record holds cannot make the decoder read past it.
struct CrunchedScreen {
  std::span<const uint8_t> record;

  static constexpr size_t header_bytes = 6;
  uint16_t word(size_t at) const {
    return record.size() < at + 2 ? 0 : static_cast<uint16_t>(record[at] | record[at + 1] << 8);
  }
  uint16_t width() const { return word(0); }
  uint16_t height() const { return word(2); }
  uint16_t length() const { return word(4); }
  std::span<const uint8_t> stream() const {
    if (record.size() <= header_bytes) return {};
    return record.subspan(header_bytes);
  }
};

namespace crunch {
inline constexpr uint8_t background_first = 0x10;
inline constexpr uint8_t new_line = 0x18;
inline constexpr uint8_t space_run = 0x19;
inline constexpr uint8_t char_run = 0x1A;
inline constexpr uint8_t blink_toggle = 0x1B;
inline constexpr uint8_t first_char = 0x20;
}  // namespace crunch

// Returns the text segment for the current mode, or 0 when the mode is unsupported.
uint16_t locate_text_buffer();

void show_crunched_screen(const CrunchedScreen& screen, uint16_t start_offset);

struct DecoderState {
  uint16_t segment;
  uint16_t write_offset;
  uint16_t line_start;
  uint8_t attribute;
  uint16_t remaining;
};

void decode_crunched_screen(std::span<const uint8_t> stream, DecoderState& state);
void put_cells(uint16_t segment, uint8_t character, uint8_t attribute, int count, uint16_t& write_offset);

}  // namespace kelp
