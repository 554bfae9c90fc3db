// SPDX-License-Identifier: MIT
#pragma once
// Where a GDM module keeps what: the one description the engine's reader, the packer, the
// writer and the module converter share, so that they cannot disagree on a field.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tools/little_endian.h"

namespace kelp::gdm {

// The file header; positions count from the module's first byte.
namespace header {
inline constexpr size_t size = 157;
inline constexpr size_t signature = 0;  // "GDM\xFE"
inline constexpr std::string_view signature_text{"GDM\xFE", 4};
inline constexpr size_t title = 4, musician = 36, text_width = 32;
inline constexpr size_t dos_eof = 68;     // 0x0D 0x0A 0x1A
inline constexpr size_t format_tag = 71;  // "GMFS"
inline constexpr std::string_view format_tag_text = "GMFS";
inline constexpr size_t format_version = 75;   // major, minor: 1, 0
inline constexpr size_t tracker_id = 77;       // u16
inline constexpr size_t tracker_version = 79;  // major, minor
inline constexpr size_t pan_map = 81, channels = 32;
inline constexpr size_t global_volume = 113;
inline constexpr size_t tempo = 114;  // ticks per row
inline constexpr size_t bpm = 115;
inline constexpr size_t original_format = 116;  // u16
inline constexpr uint16_t made_from_s3m = 3;
inline constexpr size_t order_offset = 118, order_last = 122;  // u32, then the count - 1
inline constexpr size_t pattern_offset = 123, pattern_last = 127;
inline constexpr size_t sample_header_offset = 128;
inline constexpr size_t sample_data_offset = 132, sample_last = 136;
inline constexpr size_t message_offset = 137, message_length = 141;  // u32, u32
inline constexpr size_t scrolly_offset = 145, scrolly_length = 149;  // u32, u16
inline constexpr size_t graphic_offset = 151, graphic_length = 155;  // u32, u16
}  // namespace header

inline constexpr uint8_t pan_unused = 255;

// One entry of the sample header array.
namespace sample_header {
inline constexpr size_t size = 62;
inline constexpr size_t name = 0, name_width = 32;
inline constexpr size_t file_name = 32, file_name_width = 12;
inline constexpr size_t length = 45, loop_begin = 49, loop_end = 53;  // u32 each
inline constexpr size_t flags = 57;
inline constexpr size_t c4_rate = 58;  // u16, Hz
inline constexpr size_t volume = 60;
inline constexpr size_t pan = 61;
namespace flag {
inline constexpr uint8_t loop = 0x01, sixteen_bit = 0x02, default_volume = 0x04, default_pan = 0x08, lzw = 0x10,
                         stereo = 0x20;
}
}  // namespace sample_header

// Patterns: a u16 length that counts itself, then rows that each end in a zero byte.
namespace pattern {
inline constexpr size_t rows = 64;
inline constexpr uint8_t row_end = 0x00;
inline constexpr uint8_t channel_mask = 0x1F, has_note = 0x20, has_effects = 0x40;
inline constexpr uint8_t effect_mask = 0x1F, more_effects = 0x20, slot_1 = 0x40;  // bits 6..7: the slot
}  // namespace pattern

// Order bytes that one player reads as markers and the other as patterns.
inline constexpr uint8_t order_skip = 0xFE, order_end = 0xFF;

// Notes: (octave << 4) | (semitone + 1); middle C plays at the sample's C4 rate.
inline constexpr uint8_t middle_c = 0x41;

namespace effect {
inline constexpr uint8_t porta_up = 0x01, porta_down = 0x02, tone_porta = 0x03, vibrato = 0x04,
                         tone_porta_volume_slide = 0x05, vibrato_volume_slide = 0x06, tremolo = 0x07, tremor = 0x08,
                         sample_offset = 0x09, volume_slide = 0x0A, jump_to_order = 0x0B, set_volume = 0x0C,
                         pattern_break = 0x0D, extended = 0x0E, speed = 0x0F, arpeggio = 0x10, retrigger = 0x12,
                         global_volume = 0x13, fine_vibrato = 0x14, special = 0x1E, bpm = 0x1F;
// The high nibble of an extended effect's parameter.
namespace ext {
inline constexpr uint8_t fine_porta_up = 0x1, fine_porta_down = 0x2, fine_volume_up = 0xA, fine_volume_down = 0xB,
                         note_cut = 0xC, note_delay = 0xD, row_delay = 0xE;
}
inline constexpr uint8_t special_pan = 0x8;  // of `special`: 8y sets pan y
}  // namespace effect

// A part of the module that the header places somewhere in the file.
struct Placed {
  const char* what;
  uint64_t offset, length;
};

// The parts that the header alone places: the order list, the sample headers and the
// message. A message of length 0 is absent, wherever its offset points.
inline std::vector<Placed> header_parts(std::span<const uint8_t> head) {
  using le::u32_at;
  std::vector<Placed> parts = {
      {"order list", u32_at(head, header::order_offset), head[header::order_last] + 1u},
      {"sample headers", u32_at(head, header::sample_header_offset),
       uint64_t{sample_header::size} * (head[header::sample_last] + 1u)},
  };
  if (const uint32_t length = u32_at(head, header::message_length); length != 0)
    parts.push_back({"message", u32_at(head, header::message_offset), length});
  return parts;
}

// The sample data's length, from the sample header array.
inline uint64_t sample_data_length(std::span<const uint8_t> sample_headers) {
  uint64_t total = 0;
  for (size_t at = 0; at + sample_header::size <= sample_headers.size(); at += sample_header::size)
    total += le::u32_at(sample_headers, at + sample_header::length);
  return total;
}

inline bool has_signatures(std::span<const uint8_t> head) {
  return head.size() >= header::size &&
         std::string_view(reinterpret_cast<const char*>(head.data()), 4) == header::signature_text &&
         std::string_view(reinterpret_cast<const char*>(head.data()) + header::format_tag, 4) ==
             header::format_tag_text;
}

}  // namespace kelp::gdm
