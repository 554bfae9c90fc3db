// SPDX-License-Identifier: MIT
#pragma once
// What the MOD and S3M readers share: bounds-checked reads of a hostile file, and the
// cell's place for warnings.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modules/conversion.h"
#include "tools/little_endian.h"

namespace kelp::modules {

// A file that names bytes it does not hold fails in one line, never reads past its end.
class Source {
 public:
  explicit Source(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t size() const { return bytes_.size(); }
  std::span<const uint8_t> take(size_t at, size_t n, const std::string& what) const {
    if (at > bytes_.size() || n > bytes_.size() - at)
      throw ConversionError("the file ends inside its " + what + " (" + std::to_string(n) + " bytes at " +
                            std::to_string(at) + ", the file has " + std::to_string(bytes_.size()) + ")");
    return bytes_.subspan(at, n);
  }
  uint8_t u8(size_t at, const std::string& what) const { return take(at, 1, what)[0]; }
  uint16_t u16(size_t at, const std::string& what) const { return le::u16_at(take(at, 2, what), 0); }
  uint32_t u32(size_t at, const std::string& what) const { return le::u32_at(take(at, 4, what), 0); }
  // Text up to its first zero byte, control bytes as spaces, trailing spaces cut.
  std::string text(size_t at, size_t width, const std::string& what) const;

 private:
  std::span<const uint8_t> bytes_;
};

inline std::string at_cell(size_t pattern, size_t row, size_t channel) {
  return "pattern " + std::to_string(pattern) + ", row " + std::to_string(row) + ", channel " +
         std::to_string(channel + 1) + ": ";
}

std::string hex(unsigned value, int digits);

// Gives `c` an effect; the "" it returns says that nothing was dropped.
inline std::string set_effect(gdm::Cell& c, uint8_t effect, uint8_t param) {
  c.effect = effect;
  c.param = param;
  return {};
}

// (octave << 4) | (semitone + 1) for a note counted in semitones from octave 0's C;
// 0 when GDM has no such octave.
uint8_t gdm_note(int semitones);

// A pattern break to a row other than 0: GDM's players read the row differently, so the
// converter writes a break to row 0 and starts the next order's pattern at that row.
struct Break {
  size_t pattern, row, channel, target;
};

// Records a break whose parameter names a row as ProTracker does: tens and units.
void add_break(std::vector<Break>& breaks, size_t pattern, size_t row, size_t channel, uint8_t param);

gdm::Module read_mod(const Source& source, std::string& kind, Warnings& warnings, std::vector<Break>& breaks);
gdm::Module read_s3m(const Source& source, std::string& kind, Warnings& warnings, std::vector<Break>& breaks);

// Makes each break land where the source's does, with a copy of the pattern it lands in
// that begins at the break's row; one that cannot be placed so is named in a warning.
void place_breaks(gdm::Module& module, const std::vector<Break>& breaks, Warnings& warnings);

}  // namespace kelp::modules
