// SPDX-License-Identifier: MIT
// Scream Tracker 3 modules read into GDM: the channels in use packed from the first,
// their pans into the pan map, the volume column into a set-volume effect beside the
// cell's own effect, 16-bit and stereo samples reduced to what GDM's players read alike.

#include <algorithm>
#include <array>
#include <map>

#include "modules/source_reading.h"
#include "tools/gdm_layout.h"

namespace kelp::modules {

namespace {

namespace fx = gdm::effect;

constexpr size_t header_size = 0x60, instrument_size = 0x50, max_patterns = 256, max_instruments = 255;
constexpr uint8_t order_marker = 254, order_end = 255, note_off = 254, no_note = 255;

// Sets `c`'s effect for S3M command `cmd` (1 = A); returns what it dropped, or "".
std::string map_effect(unsigned cmd, uint8_t p, gdm::Cell& c) {
  const unsigned x = p >> 4, y = p & 0x0F;
  // Appended, not concatenated: GCC 12 at -O3 with _FORTIFY_SOURCE takes `string(1, c) + s`
  // for an overlapping copy.
  std::string name(1, static_cast<char>('A' + cmd - 1));
  name += hex(p, 2);
  switch (cmd) {
    case 0:
      return "";
    case 'A' - '@':
      return p == 0 ? "" : set_effect(c, fx::speed, p);
    case 'B' - '@':
      return set_effect(c, fx::jump_to_order, p);
    case 'C' - '@':  // its row, when not 0, is placed by the caller
      return set_effect(c, fx::pattern_break, 0);
    case 'D' - '@':
      return set_effect(c, fx::volume_slide, p);
    case 'E' - '@':
      return set_effect(c, fx::porta_down, p);
    case 'F' - '@':
      return set_effect(c, fx::porta_up, p);
    case 'G' - '@':
      return set_effect(c, fx::tone_porta, p);
    case 'H' - '@':
      return set_effect(c, fx::vibrato, p);
    case 'I' - '@':
      return set_effect(c, fx::tremor, p);
    case 'J' - '@':
      return set_effect(c, fx::arpeggio, p);
    case 'K' - '@':
      return set_effect(c, fx::vibrato_volume_slide, p);
    case 'L' - '@':
      return set_effect(c, fx::tone_porta_volume_slide, p);
    case 'O' - '@':
      return set_effect(c, fx::sample_offset, p);
    case 'Q' - '@':
      return set_effect(c, fx::retrigger, p);
    case 'R' - '@':
      return set_effect(c, fx::tremolo, p);
    case 'S' - '@':
      switch (x) {
        case 0x8:
          return set_effect(c, fx::special, static_cast<uint8_t>(fx::special_pan << 4 | y));
        case 0xC:
          return set_effect(c, fx::extended, static_cast<uint8_t>(fx::ext::note_cut << 4 | y));
        case 0xD:
          return set_effect(c, fx::extended, static_cast<uint8_t>(fx::ext::note_delay << 4 | y));
        case 0xE:
          return set_effect(c, fx::extended, static_cast<uint8_t>(fx::ext::row_delay << 4 | y));
        default:
          return "effect " + name + " has no GDM form; dropped";
      }
    case 'T' - '@':
      if (p < 0x20) return "effect " + name + " (tempo below 32) has no GDM form; dropped";
      return set_effect(c, fx::bpm, p);
    case 'U' - '@':
      return set_effect(c, fx::fine_vibrato, p);
    case 'V' - '@':
      return set_effect(c, fx::global_volume, std::min<uint8_t>(p, 64));
    case 'X' - '@':
      return set_effect(c, fx::special, static_cast<uint8_t>(fx::special_pan << 4 | std::min(15, p >> 3)));
    default:
      return "effect " + name + " has no GDM form; dropped";
  }
}

}  // namespace

gdm::Module read_s3m(const Source& source, std::string& kind, Warnings& warnings, std::vector<Break>& breaks) {
  gdm::Module m;
  m.title = source.text(0, 28, "title");
  const size_t order_count = source.u16(0x20, "header");
  const size_t instrument_count = source.u16(0x22, "header");
  const size_t pattern_count = source.u16(0x24, "header");
  const bool signed_samples = source.u16(0x2A, "header") == 1;
  if (pattern_count > max_patterns)
    throw ConversionError("the header counts " + std::to_string(pattern_count) + " patterns, more than " +
                          std::to_string(max_patterns));
  if (instrument_count > max_instruments)
    throw ConversionError("the header counts " + std::to_string(instrument_count) + " instruments, more than " +
                          std::to_string(max_instruments));
  m.global_volume = std::min<uint8_t>(source.u8(0x30, "header"), 64);
  if (const uint8_t speed = source.u8(0x31, "header"); speed != 0 && speed != 255) m.tempo = speed;
  if (const uint8_t tempo = source.u8(0x32, "header"); tempo >= 32) m.bpm = tempo;
  const bool stereo = (source.u8(0x33, "header") & 0x80) != 0;
  const bool pan_table = source.u8(0x35, "header") == 252;
  const auto settings = source.take(0x40, 32, "channel settings");

  // The enabled sample channels, packed from GDM's first channel on.
  std::array<int, 32> channel_of{};
  channel_of.fill(-1);
  size_t channels = 0;
  const size_t pointers_at = header_size + order_count;
  const size_t pans_at = pointers_at + 2 * (instrument_count + pattern_count);
  for (size_t c = 0; c < 32; ++c) {
    const uint8_t s = settings[c];
    if (s >= 0x80) continue;  // disabled or unused
    if (s >= 16 && s < 32)
      throw ConversionError("channel " + std::to_string(c + 1) +
                            " is an AdLib channel: GDM holds no FM instruments; remove them in the tracker");
    if (s >= 16) continue;
    channel_of[c] = static_cast<int>(channels);
    uint8_t pan = s < 8 ? 3 : 12;
    if (pan_table) {
      if (const uint8_t entry = source.u8(pans_at + c, "channel pans"); entry & 0x20) pan = entry & 0x0F;
    }
    m.pan_map[channels++] = stereo ? pan : 8;
  }
  if (channels == 0) throw ConversionError("no channel is enabled");
  std::fill(m.pan_map.begin() + static_cast<std::ptrdiff_t>(channels), m.pan_map.end(), gdm::pan_unused);
  kind = "Scream Tracker 3 (" + std::to_string(channels) + " channels)";

  // Markers dropped, so jumps are renumbered to the orders that remain.
  const auto orders = source.take(header_size, order_count, "order list");
  std::map<size_t, size_t> order_index;
  for (size_t i = 0; i < orders.size() && orders[i] != order_end; ++i) {
    order_index[i] = m.orders.size();
    if (orders[i] == order_marker) continue;
    if (orders[i] >= pattern_count)
      throw ConversionError("order " + std::to_string(i) + " names pattern " + std::to_string(orders[i]) +
                            ", which does not exist (" + std::to_string(pattern_count) + " patterns)");
    m.orders.push_back(orders[i]);
  }
  if (m.orders.empty()) throw ConversionError("the order list plays no pattern");
  if (m.orders.size() > 256) throw ConversionError("more than 256 orders");

  for (size_t i = 0; i < instrument_count; ++i) {
    const size_t at = size_t{source.u16(pointers_at + 2 * i, "instrument pointers")} * 16;
    const auto ins = source.take(at, instrument_size, "instrument " + std::to_string(i + 1));
    gdm::Sample s;
    s.name = source.text(at + 0x30, 28, "instrument name");
    s.file_name = source.text(at + 1, 12, "instrument file name");
    const uint8_t type = ins[0];
    if (type >= 2)
      throw ConversionError("instrument " + std::to_string(i + 1) +
                            " is an AdLib instrument: GDM holds no FM instruments; remove it in the tracker");
    if (type == 1) {
      const size_t data_at = (size_t{ins[0x0D]} << 16 | le::u16_at(ins, 0x0E)) * 16;
      const size_t length = le::u32_at(ins, 0x10);
      const size_t loop_begin = le::u32_at(ins, 0x14), loop_end = le::u32_at(ins, 0x18);
      s.volume = std::min<uint8_t>(ins[0x1C], 64);
      if (ins[0x1E] != 0)
        throw ConversionError("instrument " + std::to_string(i + 1) + " is packed, which Scream Tracker never wrote");
      const uint8_t flags = ins[0x1F];
      const bool sixteen = flags & 4, two_channels = flags & 2;
      const uint32_t rate = le::u32_at(ins, 0x20);
      s.c4_rate = static_cast<uint16_t>(std::clamp<uint32_t>(rate, 1, 65535));
      if (rate > 65535)
        warnings.push_back("instrument " + std::to_string(i + 1) + ": C4 rate " + std::to_string(rate) +
                           " Hz written as 65535, GDM's highest");
      const size_t width = sixteen ? 2 : 1;
      const size_t frames = std::min<size_t>(length, (loop_end > loop_begin && (flags & 1)) ? loop_end : length);
      const auto data = source.take(data_at, length * width * (two_channels ? 2 : 1),
                                    "instrument " + std::to_string(i + 1) + " sample data");
      if (sixteen)
        warnings.push_back("instrument " + std::to_string(i + 1) +
                           ": 16-bit sample reduced to 8 bits (GDM's players read only 8-bit samples alike)");
      if (two_channels)
        warnings.push_back("instrument " + std::to_string(i + 1) + ": stereo sample reduced to its left channel");
      for (size_t f = 0; f < frames; ++f) {
        uint8_t b = sixteen ? data[2 * f + 1] : data[f];  // the high byte of a 16-bit frame
        if (signed_samples) b ^= 0x80;
        s.data.push_back(b);
      }
      if ((flags & 1) && loop_end > loop_begin && loop_begin < frames) {
        s.loop = true;
        s.loop_begin = static_cast<uint32_t>(loop_begin);
      }
    }
    m.samples.push_back(std::move(s));
  }
  if (m.samples.empty()) m.samples.emplace_back();

  for (size_t p = 0; p < pattern_count; ++p) {
    gdm::Pattern pattern;
    const size_t at = size_t{source.u16(pointers_at + 2 * (instrument_count + p), "pattern pointers")} * 16;
    if (at != 0) {
      const size_t length = source.u16(at, "pattern " + std::to_string(p));
      const auto packed = source.take(at + 2, length >= 2 ? length - 2 : 0, "pattern " + std::to_string(p));
      size_t i = 0, row = 0;
      const auto next = [&](size_t n) {
        if (i + n > packed.size())
          throw ConversionError("pattern " + std::to_string(p) + " ends inside row " + std::to_string(row));
        const auto bytes = packed.subspan(i, n);
        i += n;
        return bytes;
      };
      while (row < 64 && i < packed.size()) {
        const uint8_t what = next(1)[0];
        if (what == 0) {
          ++row;
          continue;
        }
        const size_t ch = what & 31;
        const auto note = (what & 0x20) ? next(2) : std::span<const uint8_t>();
        const auto volume = (what & 0x40) ? next(1) : std::span<const uint8_t>();
        const auto effect = (what & 0x80) ? next(2) : std::span<const uint8_t>();
        if (channel_of[ch] < 0) continue;  // a disabled channel plays nothing
        gdm::Cell& c = pattern.rows[row][static_cast<size_t>(channel_of[ch])];
        const std::string where = at_cell(p, row, static_cast<size_t>(channel_of[ch]));
        if (!note.empty()) {
          if (note[1] > instrument_count)
            warnings.push_back(where + "instrument " + std::to_string(note[1]) + " does not exist; dropped");
          else
            c.sample = note[1];
          if (note[0] == note_off) {
            c.volume = 0;  // GDM has no note-off: silence the channel until its next note
          } else if (note[0] != no_note) {
            c.note = gdm_note((note[0] >> 4) * 12 + (note[0] & 0x0F));
            if (c.note == 0 || (note[0] & 0x0F) > 11) {
              c.note = 0;
              warnings.push_back(where + "note " + hex(note[0], 2) + " is out of GDM's range; dropped");
            }
          }
        }
        if (!volume.empty()) c.volume = std::min<uint8_t>(volume[0], 64);
        if (!effect.empty()) {
          const std::string dropped = map_effect(effect[0], effect[1], c);
          if (!dropped.empty()) warnings.push_back(where + dropped);
          if (effect[0] == 'C' - '@') add_break(breaks, p, row, static_cast<size_t>(channel_of[ch]), effect[1]);
          if (effect[0] == 'B' - '@') {
            const auto to = order_index.find(effect[1]);
            c.param = static_cast<uint8_t>(to == order_index.end() ? m.orders.size() : to->second);
          }
        }
      }
    }
    m.patterns.push_back(std::move(pattern));
  }
  if (m.patterns.empty()) m.patterns.emplace_back();
  return m;
}

}  // namespace kelp::modules
