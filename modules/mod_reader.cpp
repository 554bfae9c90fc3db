// SPDX-License-Identifier: MIT
// ProTracker MODs and their 6- and 8-channel kin, and 15-sample Soundtracker modules,
// read into GDM: Amiga periods become notes, finetune goes into each sample's C4 rate.

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "modules/source_reading.h"
#include "tools/gdm_layout.h"

namespace kelp::modules {

namespace {

namespace fx = gdm::effect;

struct Tag {
  std::string_view text;
  int channels;
};
constexpr std::array<Tag, 9> tags = {{{"M.K.", 4},
                                      {"M!K!", 4},
                                      {"FLT4", 4},
                                      {"4CHN", 4},
                                      {"6CHN", 6},
                                      {"8CHN", 8},
                                      {"FLT8", 8},
                                      {"CD81", 8},
                                      {"OKTA", 8}}};

constexpr size_t title_width = 20, sample_record = 30, max_patterns = 128;

uint16_t be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// The semitone, counted from GDM's octave 0, that the player gives an Amiga period:
// period 428 is GDM's middle C.
int semitones_of_period(unsigned period) {
  return static_cast<int>(std::lround(12.0 * std::log2(13696.0 / period))) - 12;
}

// Sets `c`'s effect; returns what it dropped, or "".
std::string map_effect(unsigned cmd, uint8_t p, gdm::Cell& c) {
  const unsigned x = p >> 4, y = p & 0x0F;
  // One slide direction: ProTracker lets the upward one win; GDM reads xF and Fy as fine.
  const auto slide = [&] { return static_cast<uint8_t>(x != 0 ? p & 0xF0 : y); };
  switch (cmd) {
    case 0x0:
      return p == 0 ? "" : set_effect(c, fx::arpeggio, p);
    case 0x1:
    case 0x2:
      if (p == 0) return "";  // no memory in ProTracker: it does nothing
      if (p >= 0xE0) {
        set_effect(c, cmd == 1 ? fx::porta_up : fx::porta_down, 0xDF);
        return "portamento speed " + hex(p, 2) + " written as DF (E0 and above are fine slides in GDM)";
      }
      return set_effect(c, cmd == 1 ? fx::porta_up : fx::porta_down, p);
    case 0x3:
      return set_effect(c, fx::tone_porta, p);
    case 0x4:
      return set_effect(c, fx::vibrato, p);
    case 0x5:
      return p == 0 ? set_effect(c, fx::tone_porta, 0) : set_effect(c, fx::tone_porta_volume_slide, slide());
    case 0x6:
      return p == 0 ? set_effect(c, fx::vibrato, 0) : set_effect(c, fx::vibrato_volume_slide, slide());
    case 0x7:
      return set_effect(c, fx::tremolo, p);
    case 0x8:
      return set_effect(c, fx::special, static_cast<uint8_t>(fx::special_pan << 4 | x));
    case 0x9:
      return set_effect(c, fx::sample_offset, p);
    case 0xA:
      return p == 0 ? "" : set_effect(c, fx::volume_slide, slide());
    case 0xB:
      return set_effect(c, fx::jump_to_order, p);
    case 0xC:
      return set_effect(c, fx::set_volume, std::min<uint8_t>(p, 64));
    case 0xD:  // its row, when not 0, is placed by the caller
      return set_effect(c, fx::pattern_break, 0);
    case 0xE:
      switch (x) {
        case fx::ext::fine_porta_up:
        case fx::ext::fine_porta_down:
        case fx::ext::fine_volume_up:
        case fx::ext::fine_volume_down:
          return y == 0 ? "" : set_effect(c, fx::extended, p);
        case fx::ext::note_cut:
        case fx::ext::note_delay:
        case fx::ext::row_delay:
          return set_effect(c, fx::extended, p);
        case 0x9:
          return y == 0 ? "" : set_effect(c, fx::retrigger, y);
        default:
          return "effect E" + hex(p, 2) + " has no GDM form; dropped";
      }
    case 0xF:
      if (p == 0) return "effect F00 (stop) has no GDM form; dropped";
      return p < 0x20 ? set_effect(c, fx::speed, p) : set_effect(c, fx::bpm, p);
  }
  return "";
}

}  // namespace

gdm::Module read_mod(const Source& source, std::string& kind, Warnings& warnings, std::vector<Break>& breaks) {
  int channels = 4;
  size_t samples = 31;
  std::string tag;
  if (source.size() >= 1084) {
    tag = source.text(1080, 4, "tag");
    const auto known = std::find_if(tags.begin(), tags.end(), [&](const Tag& t) { return t.text == tag; });
    if (known == tags.end())
      samples = 15;
    else
      channels = known->channels;
  } else {
    samples = 15;
  }
  const size_t song_at = 20 + samples * sample_record;
  const size_t patterns_at = song_at + 2 + 128 + (samples == 31 ? 4 : 0);
  kind = samples == 15 ? std::string("Soundtracker (15 samples, 4 channels)")
                       : "ProTracker " + tag + " (" + std::to_string(channels) + " channels)";

  gdm::Module m;
  m.title = source.text(0, title_width, "title");
  m.pan_map.fill(gdm::pan_unused);
  for (int c = 0; c < channels; ++c) m.pan_map[static_cast<size_t>(c)] = c % 4 == 0 || c % 4 == 3 ? 0 : 15;

  const size_t song_length = source.u8(song_at, "song length");
  if (song_length == 0 || song_length > 128)
    throw ConversionError("the song length " + std::to_string(song_length) + " is not 1 to 128 orders");
  const auto orders = source.take(song_at + 2, 128, "order list");
  const size_t pattern_count = *std::max_element(orders.begin(), orders.end()) + 1u;
  if (pattern_count > max_patterns)
    throw ConversionError("the order list names pattern " + std::to_string(pattern_count - 1) +
                          ", more than a MOD holds (" + std::to_string(max_patterns) + ")");
  m.orders.assign(orders.begin(), orders.begin() + static_cast<std::ptrdiff_t>(song_length));

  const size_t pattern_bytes = 64u * 4u * static_cast<size_t>(channels);
  for (size_t p = 0; p < pattern_count; ++p) {
    const auto raw = source.take(patterns_at + p * pattern_bytes, pattern_bytes, "pattern " + std::to_string(p));
    gdm::Pattern pattern;
    for (size_t row = 0; row < 64; ++row) {
      for (size_t ch = 0; ch < static_cast<size_t>(channels); ++ch) {
        const auto cell = raw.subspan((row * static_cast<size_t>(channels) + ch) * 4, 4);
        gdm::Cell& out = pattern.rows[row][ch];
        const unsigned sample = (cell[0] & 0xF0u) | cell[2] >> 4;
        const unsigned period = (cell[0] & 0x0Fu) << 8 | cell[1];
        if (sample > samples) {
          warnings.push_back(at_cell(p, row, ch) + "sample " + std::to_string(sample) + " does not exist; dropped");
        } else {
          out.sample = static_cast<uint8_t>(sample);
        }
        if (period != 0) {
          out.note = gdm_note(semitones_of_period(period));
          if (out.note == 0)
            warnings.push_back(at_cell(p, row, ch) + "period " + std::to_string(period) +
                               " is out of GDM's range; dropped");
        }
        const std::string dropped = map_effect(cell[2] & 0x0Fu, cell[3], out);
        if (!dropped.empty()) warnings.push_back(at_cell(p, row, ch) + dropped);
        if ((cell[2] & 0x0F) == 0xD) add_break(breaks, p, row, ch, cell[3]);
      }
    }
    m.patterns.push_back(std::move(pattern));
  }

  // Sample data follows the patterns, in order.
  size_t data_at = patterns_at + pattern_count * pattern_bytes;
  // Middle C of an Amiga at PAL clock, as the player plays every MOD. Its GDM loader keeps
  // rates to 1/128 semitone, so a long note drifts from the source by 0.01 %.
  const int base_rate = 8287;
  for (size_t i = 0; i < samples; ++i) {
    const size_t at = 20 + i * sample_record;
    const auto rec = source.take(at, sample_record, "sample header");
    gdm::Sample s;
    s.name = source.text(at, 22, "sample name");
    const size_t length = size_t{be16(rec, 22)} * 2;
    const int finetune = (rec[24] & 0x0F) >= 8 ? (rec[24] & 0x0F) - 16 : rec[24] & 0x0F;
    s.volume = std::min<uint8_t>(rec[25], 64);
    size_t loop_start = size_t{be16(rec, 26)} * 2;
    const size_t loop_length = size_t{be16(rec, 28)} * 2;
    const auto data = source.take(data_at, length, "sample " + std::to_string(i + 1) + " data");
    data_at += length;
    s.c4_rate = static_cast<uint16_t>(std::lround(base_rate * std::exp2(finetune / 96.0)));
    size_t keep = length;
    if (loop_length > 2 && loop_start < length) {
      s.loop = true;
      s.loop_begin = static_cast<uint32_t>(loop_start);
      keep = std::min(length, loop_start + loop_length);  // nothing plays after the loop's end
    }
    s.data.reserve(keep);
    for (size_t b = 0; b < keep; ++b) s.data.push_back(static_cast<uint8_t>(data[b] ^ 0x80));  // signed to unsigned
    if (s.data.empty()) s.loop = false;
    m.samples.push_back(std::move(s));
  }
  return m;
}

}  // namespace kelp::modules
