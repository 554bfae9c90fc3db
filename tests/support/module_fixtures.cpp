// SPDX-License-Identifier: MIT
// The fixtures' bytes, laid out as ProTracker and Scream Tracker 3 save them.

#include "tests/support/module_fixtures.h"

#include <cstring>

#include "tools/little_endian.h"

namespace kelp::test {

namespace {

void put_be16(std::vector<uint8_t>& out, size_t at, size_t v) {
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}

void put_text(std::vector<uint8_t>& out, size_t at, const std::string& s) {
  std::memcpy(out.data() + at, s.data(), s.size());
}

}  // namespace

std::vector<uint8_t> make_mod(const std::string& tag, int channels, const std::vector<ModCell>& cells,
                              const std::vector<ModSample>& samples) {
  const size_t sample_slots = tag.empty() ? 15 : 31;
  const size_t song_at = 20 + sample_slots * 30, patterns_at = song_at + 130 + (tag.empty() ? 0 : 4);
  const size_t pattern_bytes = 64u * 4u * static_cast<size_t>(channels);
  std::vector<uint8_t> out(patterns_at + pattern_bytes, 0);
  put_text(out, 0, "fixture");
  out[song_at] = 1;  // one order: pattern 0
  if (!tag.empty()) put_text(out, song_at + 130, tag);
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t at = 20 + i * 30;
    const ModSample& s = samples[i];
    put_text(out, at, "sample " + std::to_string(i + 1));
    put_be16(out, at + 22, s.length / 2);
    out[at + 24] = static_cast<uint8_t>(s.finetune & 0x0F);
    out[at + 25] = static_cast<uint8_t>(s.volume);
    put_be16(out, at + 26, s.loop_start / 2);
    put_be16(out, at + 28, s.loop_length / 2);
  }
  for (const ModCell& c : cells) {
    const size_t at = patterns_at + (c.row * static_cast<size_t>(channels) + c.channel) * 4;
    out[at] = static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8));
    out[at + 1] = static_cast<uint8_t>(c.period);
    out[at + 2] = static_cast<uint8_t>((c.sample & 0x0F) << 4 | c.command);
    out[at + 3] = static_cast<uint8_t>(c.param);
  }
  for (const ModSample& s : samples)
    for (size_t i = 0; i < s.length; ++i) out.push_back(static_cast<uint8_t>(i * 8));  // a saw, signed
  return out;
}

std::vector<uint8_t> make_s3m(const std::vector<S3mCell>& cells, const std::vector<S3mSample>& samples,
                              const S3mOptions& o) {
  std::vector<uint8_t> out(0x60, 0);
  put_text(out, 0, "fixture");
  out[0x1C] = 0x1A;
  out[0x1D] = 16;
  le::put_u16(out, 0x20, static_cast<uint32_t>(o.orders.size()));
  le::put_u16(out, 0x22, static_cast<uint32_t>(samples.size()));
  le::put_u16(out, 0x24, static_cast<uint32_t>(o.patterns));
  le::put_u16(out, 0x28, 0x1320);
  le::put_u16(out, 0x2A, 2);  // unsigned samples
  put_text(out, 0x2C, "SCRM");
  out[0x30] = static_cast<uint8_t>(o.global_volume);
  out[0x31] = static_cast<uint8_t>(o.speed);
  out[0x32] = static_cast<uint8_t>(o.tempo);
  out[0x33] = static_cast<uint8_t>(0x30 | (o.stereo ? 0x80 : 0));
  out[0x35] = o.pans.empty() ? 0 : 252;
  for (size_t c = 0; c < 32; ++c) out[0x40 + c] = c < o.channel_settings.size() ? o.channel_settings[c] : 255;
  out.insert(out.end(), o.orders.begin(), o.orders.end());
  const size_t pointers_at = out.size();
  out.resize(out.size() + 2 * (samples.size() + o.patterns));
  if (!o.pans.empty()) {
    out.insert(out.end(), o.pans.begin(), o.pans.end());
    out.resize(pointers_at + 2 * (samples.size() + o.patterns) + 32, 0);
  }
  const auto align = [&] { out.resize((out.size() + 15) / 16 * 16, 0); };
  std::vector<size_t> instrument_at;
  for (size_t i = 0; i < samples.size(); ++i) {
    align();
    instrument_at.push_back(out.size());
    le::put_u16(out, pointers_at + 2 * i, static_cast<uint32_t>(out.size() / 16));
    out.resize(out.size() + 0x50, 0);
  }
  for (size_t p = 0; p < o.patterns; ++p) {
    align();
    le::put_u16(out, pointers_at + 2 * (samples.size() + p), static_cast<uint32_t>(out.size() / 16));
    std::vector<uint8_t> packed;
    for (size_t row = 0; row < 64; ++row) {
      for (const S3mCell& c : cells) {
        if (c.row != row || c.pattern != p) continue;
        uint8_t what = static_cast<uint8_t>(c.channel);
        if (c.note >= 0 || c.instrument) what |= 0x20;
        if (c.volume >= 0) what |= 0x40;
        if (c.command) what |= 0x80;
        packed.push_back(what);
        if (what & 0x20) {
          packed.push_back(static_cast<uint8_t>(c.note >= 0 ? c.note : 255));
          packed.push_back(static_cast<uint8_t>(c.instrument));
        }
        if (what & 0x40) packed.push_back(static_cast<uint8_t>(c.volume));
        if (what & 0x80) {
          packed.push_back(static_cast<uint8_t>(c.command));
          packed.push_back(static_cast<uint8_t>(c.param));
        }
      }
      packed.push_back(0);
    }
    le::append_u16(out, static_cast<uint32_t>(packed.size() + 2));
    out.insert(out.end(), packed.begin(), packed.end());
  }
  for (size_t i = 0; i < samples.size(); ++i) {
    const S3mSample& s = samples[i];
    align();
    const size_t at = instrument_at[i];
    out[at] = static_cast<uint8_t>(s.type);
    put_text(out, at + 1, "SMP" + std::to_string(i + 1) + ".RAW");
    out[at + 0x0D] = static_cast<uint8_t>(out.size() >> 20);
    le::put_u16(out, at + 0x0E, static_cast<uint32_t>(out.size() / 16));
    le::put_u32(out, at + 0x10, static_cast<uint32_t>(s.length));
    le::put_u32(out, at + 0x14, static_cast<uint32_t>(s.loop_begin));
    le::put_u32(out, at + 0x18, static_cast<uint32_t>(s.loop_end));
    out[at + 0x1C] = static_cast<uint8_t>(s.volume);
    out[at + 0x1F] = static_cast<uint8_t>((s.loop ? 1 : 0) | (s.stereo ? 2 : 0) | (s.sixteen_bit ? 4 : 0));
    le::put_u32(out, at + 0x20, s.c2spd);
    put_text(out, at + 0x30, "instrument " + std::to_string(i + 1));
    put_text(out, at + 0x4C, s.type == 1 ? "SCRS" : "SCRI");
    const size_t width = (s.sixteen_bit ? 2 : 1) * (s.stereo ? 2 : 1);
    for (size_t f = 0; f < s.length * width; ++f) out.push_back(static_cast<uint8_t>(f * 8));
  }
  return out;
}

}  // namespace kelp::test
