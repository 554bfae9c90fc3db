// SPDX-License-Identifier: MIT
#pragma once
// The VGA text display as the program sees it: video memory, the attribute palette,
// the DAC behind its ports, the mode number and the hardware cursor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelp {

struct TextCell {
  uint8_t character;
  uint8_t attribute;
};

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr size_t text_page_bytes = screen_columns * screen_rows * 2;  // 4,000
inline constexpr size_t video_window_bytes = 0x8000;                         // 32 KB per segment

// Text colour 0..15 to DAC entry, as a text-mode set leaves it.
inline constexpr std::array<uint8_t, 16> attribute_palette = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

struct DacColor {
  uint8_t red, green, blue;
  friend bool operator==(const DacColor&, const DacColor&) = default;
};

// Default DAC entry i (0..63) of the colour text modes.
constexpr DacColor default_dac_entry(int i) {
  auto bit = [i](int n) { return static_cast<uint8_t>((i >> n) & 1); };
  return {static_cast<uint8_t>(42 * bit(2) + 21 * bit(5)), static_cast<uint8_t>(42 * bit(1) + 21 * bit(4)),
          static_cast<uint8_t>(42 * bit(0) + 21 * bit(3))};
}

struct HardwareCursor {
  uint8_t row = 0;  // 0-based, as the BIOS keeps it
  uint8_t column = 0;
  uint8_t start_line = 13;  // the usual underline
  uint8_t end_line = 14;
  bool hidden = false;
  friend bool operator==(const HardwareCursor&, const HardwareCursor&) = default;
};

// The 256-entry DAC with its index registers and component counter.
class Dac {
 public:
  Dac();
  void write_read_index(uint8_t entry);
  void write_write_index(uint8_t entry);
  uint8_t read_data();
  void write_data(uint8_t value);
  void load_defaults();  // entries 0..63; the rest keep their values

  const std::array<DacColor, 256>& entries() const { return entries_; }
  DacColor entry(int i) const { return entries_[static_cast<size_t>(i & 0xFF)]; }
  void set_entry(int i, DacColor c) { entries_[static_cast<size_t>(i & 0xFF)] = c; }

 private:
  std::array<DacColor, 256> entries_{};
  uint8_t read_entry_ = 0, read_component_ = 0;
  uint8_t write_entry_ = 0, write_component_ = 0;
  std::array<uint8_t, 3> pending_write_{};
};

// The attribute controller, as far as a picture with bright backgrounds needs it: its
// address/data flip-flop and the mode control register's blink bit.
class AttributeController {
 public:
  void reset_flip_flop() { data_next_ = false; }
  void write(uint8_t value);
  bool blink_enabled() const;
  void load_defaults();

 private:
  bool data_next_ = false;
  uint8_t index_ = 0;
  uint8_t mode_control_ = 0x0C;
};

// 256 glyphs of 16 scan lines, bit 7 leftmost: the character generator's contents.
using FontBits = std::array<uint8_t, 4096>;

class TextScreen {
 public:
  TextScreen();

  // Stores into a text segment; offsets past the 32 KB window reach no memory.
  void store(uint16_t segment, uint16_t offset, uint8_t value);
  uint8_t load(uint16_t segment, uint16_t offset) const;

  TextCell cell(int row, int column) const;  // 1-based
  void set_cell(int row, int column, TextCell c);
  const uint8_t* page0() const { return colour_.data(); }
  uint8_t* page0() { return colour_.data(); }

  // BIOS mode set: defaults into the DAC and the attribute controller, the ROM font,
  // blank memory in 0x07, cursor home.
  void set_mode(uint8_t mode);
  uint8_t mode() const { return mode_; }
  void force_mode_number(uint8_t mode) { mode_ = mode; }  // a display found in another mode

  Dac& dac() { return dac_; }
  const Dac& dac() const { return dac_; }
  // The font the character generator holds: a program's own, or null for the ROM's.
  const std::shared_ptr<const FontBits>& font() const { return font_; }
  void load_font(std::shared_ptr<const FontBits> font) { font_ = std::move(font); }
  AttributeController& attributes() { return attributes_; }
  const AttributeController& attributes() const { return attributes_; }
  HardwareCursor& cursor() { return cursor_; }
  const HardwareCursor& cursor() const { return cursor_; }

 private:
  std::array<uint8_t, video_window_bytes> colour_{};
  std::array<uint8_t, video_window_bytes> mono_{};
  Dac dac_;
  AttributeController attributes_;
  std::shared_ptr<const FontBits> font_;
  uint8_t mode_ = 3;
  HardwareCursor cursor_;
};

}  // namespace kelp
