// SPDX-License-Identifier: MIT
// GDM module bytes that both libxmp and libopenmpt load alike.

#include "tools/gdm_writer.h"

#include <stdexcept>

#include "tools/little_endian.h"

namespace kelp::gdm {

namespace {

using le::put_u16;
using le::put_u32;

void put_text(std::vector<uint8_t>& out, size_t at, const std::string& s, size_t width) {
  if (s.size() > width) throw std::invalid_argument("text longer than " + std::to_string(width) + " bytes: " + s);
  for (size_t i = 0; i < s.size(); ++i) out[at + i] = static_cast<uint8_t>(s[i]);
}

std::vector<uint8_t> encode_pattern(const Pattern& p) {
  if (p.rows.size() != 64) throw std::invalid_argument("a pattern has 64 rows");
  std::vector<uint8_t> out = {0, 0};  // its length, counting these two bytes
  for (const auto& row : p.rows) {
    for (size_t ch = 0; ch < row.size(); ++ch) {
      const Cell& c = row[ch];
      if (c.empty()) continue;
      const bool has_note = c.note != 0 || c.sample != 0;
      const bool has_effect = c.effect != 0 || c.param != 0;
      out.push_back(static_cast<uint8_t>(ch | (has_note ? 0x20 : 0) | (has_effect ? 0x40 : 0)));
      if (has_note) {
        out.push_back(c.note);
        out.push_back(c.sample);
      }
      if (has_effect) {
        if (c.effect > 0x1F) throw std::invalid_argument("effect number above 0x1F");
        out.push_back(c.effect);  // slot 0, no further effect
        out.push_back(c.param);
      }
    }
    out.push_back(0);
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
    if (o >= 0xFE) throw std::invalid_argument("orders 0xFE and 0xFF are read as markers");
  }
  std::vector<uint8_t> out(header_size, 0);
  out[0] = 'G';
  out[1] = 'D';
  out[2] = 'M';
  out[3] = 0xFE;
  put_text(out, 4, m.title, 32);
  put_text(out, 36, m.musician, 32);
  out[68] = 0x0D;
  out[69] = 0x0A;
  out[70] = 0x1A;
  put_text(out, 71, "GMFS", 4);
  out[75] = 1;  // format version 1.0
  out[76] = 0;
  out[79] = 1;  // tracker version
  for (size_t i = 0; i < 32; ++i) out[81 + i] = m.pan_map[i];
  out[113] = m.global_volume;
  out[114] = m.tempo;
  out[115] = m.bpm;
  put_u16(out, 116, 3);  // made from an S3M, as the players expect of this format

  put_u32(out, 118, static_cast<uint32_t>(out.size()));
  out[122] = static_cast<uint8_t>(m.orders.size() - 1);
  out.insert(out.end(), m.orders.begin(), m.orders.end());

  put_u32(out, 123, static_cast<uint32_t>(out.size()));
  out[127] = static_cast<uint8_t>(m.patterns.size() - 1);
  for (const Pattern& p : m.patterns) {
    const auto bytes = encode_pattern(p);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }

  put_u32(out, 128, static_cast<uint32_t>(out.size()));
  for (const Sample& s : m.samples) {
    std::vector<uint8_t> h(62, 0);
    put_text(h, 0, s.name, 32);
    put_text(h, 32, s.file_name, 12);
    put_u32(h, 45, static_cast<uint32_t>(s.data.size()));
    if (s.loop) {
      if (s.loop_begin >= s.data.size()) throw std::invalid_argument("loop begins past the sample: " + s.name);
      put_u32(h, 49, s.loop_begin);
      put_u32(h, 53, static_cast<uint32_t>(s.data.size() + 1));  // both players then loop to the end
    }
    if (s.volume > 64) throw std::invalid_argument("sample volume above 64: " + s.name);
    h[57] = static_cast<uint8_t>((s.loop ? 0x01 : 0) | 0x04);  // default volume in use
    put_u16(h, 58, s.c4_rate);
    h[60] = s.volume;
    h[61] = 255;  // no default pan: the players read it differently
    out.insert(out.end(), h.begin(), h.end());
  }
  put_u32(out, 132, static_cast<uint32_t>(out.size()));
  out[136] = static_cast<uint8_t>(m.samples.size() - 1);
  for (const Sample& s : m.samples) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

}  // namespace kelp::gdm
