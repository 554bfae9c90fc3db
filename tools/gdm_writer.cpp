// SPDX-License-Identifier: MIT
// GDM module bytes that both libxmp and libopenmpt load alike.

#include "tools/gdm_writer.h"

#include <stdexcept>

#include "tools/gdm_layout.h"

namespace kelp::gdm {

namespace {

using le::put_u16;
using le::put_u32;

void put_text(std::vector<uint8_t>& out, size_t at, const std::string& s, size_t width) {
  if (s.size() > width) throw std::invalid_argument("text longer than " + std::to_string(width) + " bytes: " + s);
  for (size_t i = 0; i < s.size(); ++i) out[at + i] = static_cast<uint8_t>(s[i]);
}

std::vector<uint8_t> encode_pattern(const Pattern& p) {
  if (p.rows.size() != pattern::rows) throw std::invalid_argument("a pattern has 64 rows");
  std::vector<uint8_t> out = {0, 0};  // its length, counting these two bytes
  for (const auto& row : p.rows) {
    for (size_t ch = 0; ch < row.size(); ++ch) {
      const Cell& c = row[ch];
      if (c.empty()) continue;
      const bool has_note = c.note != 0 || c.sample != 0;
      const bool has_effect = c.effect != 0 || c.param != 0, has_volume = c.volume != Cell::no_volume;
      out.push_back(static_cast<uint8_t>(ch | (has_note ? pattern::has_note : 0) |
                                         (has_effect || has_volume ? pattern::has_effects : 0)));
      if (has_note) {
        out.push_back(c.note);
        out.push_back(c.sample);
      }
      if (has_volume) {
        if (c.volume > 64) throw std::invalid_argument("volume above 64");
        out.push_back(static_cast<uint8_t>(effect::set_volume | (has_effect ? pattern::more_effects : 0)));  // slot 0
        out.push_back(c.volume);
      }
      if (has_effect) {
        if (c.effect > pattern::effect_mask) throw std::invalid_argument("effect number above 0x1F");
        out.push_back(static_cast<uint8_t>(c.effect | (has_volume ? pattern::slot_1 : 0)));  // no further effect
        out.push_back(c.param);
      }
    }
    out.push_back(pattern::row_end);
  }
  if (out.size() > 0xFFFF) throw std::invalid_argument("pattern too long");
  put_u16(out, 0, static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace

std::vector<uint8_t> write_module(const Module& m) {
  if (m.orders.empty() || m.orders.size() > 256) throw std::invalid_argument("1 to 256 orders");
  if (m.patterns.empty() || m.patterns.size() > 256) throw std::invalid_argument("1 to 256 patterns");
  if (m.samples.empty() || m.samples.size() > 255) throw std::invalid_argument("1 to 255 samples");
  for (uint8_t o : m.orders) {
    if (o >= m.patterns.size()) throw std::invalid_argument("order names a missing pattern");
    if (o >= order_skip) throw std::invalid_argument("orders 0xFE and 0xFF are read as markers");
  }
  std::vector<uint8_t> out(header::size, 0);
  put_text(out, header::signature, std::string(header::signature_text), 4);
  put_text(out, header::title, m.title, header::text_width);
  put_text(out, header::musician, m.musician, header::text_width);
  put_text(out, header::dos_eof, "\r\n\x1A", 3);
  put_text(out, header::format_tag, std::string(header::format_tag_text), 4);
  out[header::format_version] = 1;  // 1.0
  out[header::format_version + 1] = 0;
  out[header::tracker_version] = 1;
  for (size_t i = 0; i < header::channels; ++i) out[header::pan_map + i] = m.pan_map[i];
  out[header::global_volume] = m.global_volume;
  out[header::tempo] = m.tempo;
  out[header::bpm] = m.bpm;
  put_u16(out, header::original_format, header::made_from_s3m);  // as the players expect of this format

  put_u32(out, header::order_offset, static_cast<uint32_t>(out.size()));
  out[header::order_last] = static_cast<uint8_t>(m.orders.size() - 1);
  out.insert(out.end(), m.orders.begin(), m.orders.end());

  put_u32(out, header::pattern_offset, static_cast<uint32_t>(out.size()));
  out[header::pattern_last] = static_cast<uint8_t>(m.patterns.size() - 1);
  for (const Pattern& p : m.patterns) {
    const auto bytes = encode_pattern(p);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }

  put_u32(out, header::sample_header_offset, static_cast<uint32_t>(out.size()));
  for (const Sample& s : m.samples) {
    namespace sh = sample_header;
    std::vector<uint8_t> h(sh::size, 0);
    put_text(h, sh::name, s.name, sh::name_width);
    put_text(h, sh::file_name, s.file_name, sh::file_name_width);
    put_u32(h, sh::length, static_cast<uint32_t>(s.data.size()));
    if (s.loop) {
      if (s.loop_begin >= s.data.size()) throw std::invalid_argument("loop begins past the sample: " + s.name);
      put_u32(h, sh::loop_begin, s.loop_begin);
      put_u32(h, sh::loop_end, static_cast<uint32_t>(s.data.size() + 1));  // both players then loop to the end
    }
    if (s.volume > 64) throw std::invalid_argument("sample volume above 64: " + s.name);
    h[sh::flags] = static_cast<uint8_t>((s.loop ? sh::flag::loop : 0) | sh::flag::default_volume);
    put_u16(h, sh::c4_rate, s.c4_rate);
    h[sh::volume] = s.volume;
    h[sh::pan] = 255;  // no default pan: the players read it differently
    out.insert(out.end(), h.begin(), h.end());
  }
  put_u32(out, header::sample_data_offset, static_cast<uint32_t>(out.size()));
  out[header::sample_last] = static_cast<uint8_t>(m.samples.size() - 1);
  for (const Sample& s : m.samples) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

}  // namespace kelp::gdm
