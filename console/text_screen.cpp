// SPDX-License-Identifier: MIT
// Video memory and the DAC with its index registers and component counter.

#include "console/text_screen.h"

#include "console/vga_registers.h"

namespace kelp {

Dac::Dac() { load_defaults(); }

void Dac::write_read_index(uint8_t entry) {
  read_entry_ = entry;
  read_component_ = 0;
}

void Dac::write_write_index(uint8_t entry) {
  write_entry_ = entry;
  write_component_ = 0;
}

uint8_t Dac::read_data() {
  const DacColor& c = entries_[read_entry_];
  const uint8_t value = read_component_ == 0 ? c.red : read_component_ == 1 ? c.green : c.blue;
  if (++read_component_ == 3) {
    read_component_ = 0;
    ++read_entry_;  // 255 wraps to 0 through the byte
  }
  return value;
}

void Dac::write_data(uint8_t value) {
  // The real DAC latches the triple and commits it on the third write; the show
  // never leaves a triple half-written, but a frame taken in between must not
  // see a colour that was never asked for.
  pending_write_[write_component_] = value & 0x3F;
  if (++write_component_ == 3) {
    entries_[write_entry_] = {pending_write_[0], pending_write_[1], pending_write_[2]};
    write_component_ = 0;
    ++write_entry_;
  }
}

void Dac::load_defaults() {
  for (int i = 0; i < 64; ++i) entries_[static_cast<size_t>(i)] = default_dac_entry(i);
}

TextScreen::TextScreen() { set_mode(3); }

void TextScreen::store(uint16_t segment, uint16_t offset, uint8_t value) {
  if (offset >= video_window_bytes) return;
  if (segment == vga::colour_text_segment) colour_[offset] = value;
  if (segment == vga::mono_text_segment) mono_[offset] = value;
}

uint8_t TextScreen::load(uint16_t segment, uint16_t offset) const {
  if (offset >= video_window_bytes) return 0xFF;
  if (segment == vga::colour_text_segment) return colour_[offset];
  if (segment == vga::mono_text_segment) return mono_[offset];
  return 0xFF;
}

TextCell TextScreen::cell(int row, int column) const {
  const size_t at = static_cast<size_t>(((row - 1) * screen_columns + (column - 1)) * 2);
  return {colour_[at], colour_[at + 1]};
}

void TextScreen::set_cell(int row, int column, TextCell c) {
  const size_t at = static_cast<size_t>(((row - 1) * screen_columns + (column - 1)) * 2);
  colour_[at] = c.character;
  colour_[at + 1] = c.attribute;
}

void AttributeController::write(uint8_t value) {
  if (!data_next_) {
    index_ = value & 0x1F;
  } else if (index_ == vga::attribute_mode_control) {
    mode_control_ = value;
  }
  data_next_ = !data_next_;
}

bool AttributeController::blink_enabled() const { return (mode_control_ & vga::mode_control_blink) != 0; }

void AttributeController::load_defaults() {
  data_next_ = false;
  index_ = 0;
  mode_control_ = vga::mode_control_text_default;
}

void TextScreen::set_mode(uint8_t mode) {
  mode_ = mode;
  dac_.load_defaults();
  attributes_.load_defaults();
  font_.reset();
  for (size_t i = 0; i < colour_.size(); i += 2) {
    colour_[i] = 0x20;
    colour_[i + 1] = 0x07;
  }
  cursor_.row = 0;
  cursor_.column = 0;
}

}  // namespace kelp
