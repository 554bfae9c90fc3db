// SPDX-License-Identifier: MIT
#pragma once
// Writes GDM modules in the subset that libxmp and libopenmpt both read alike: 8-bit
// unsigned mono samples, one effect per cell, 64-row patterns.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelp::gdm {

struct Sample {
  std::string name;           // up to 32 bytes
  std::string file_name;      // 8.3, up to 12 bytes
  std::vector<uint8_t> data;  // unsigned, 0x80 is silence
  bool loop = false;
  uint32_t loop_begin = 0;  // a loop runs from here to the sample's end
  uint16_t c4_rate = 8363;
  uint8_t volume = 64;  // 0..64
};

struct Cell {
  static constexpr uint8_t no_volume = 0xFF;
  uint8_t note = 0;    // (octave << 4) | (semitone + 1); 0 none
  uint8_t sample = 0;  // 1-based; 0 none
  uint8_t effect = 0;  // 0 none
  uint8_t param = 0;
  uint8_t volume = no_volume;  // 0..64: a set-volume effect in the first slot, the effect in the second
  bool empty() const { return note == 0 && sample == 0 && effect == 0 && param == 0 && volume == no_volume; }
};

struct Pattern {
  std::vector<std::array<Cell, 32>> rows = std::vector<std::array<Cell, 32>>(64);
};

struct Module {
  std::string title, musician;
  std::array<uint8_t, 32> pan_map{};  // 255: channel unused
  uint8_t global_volume = 64;
  uint8_t tempo = 6;
  uint8_t bpm = 125;
  std::vector<uint8_t> orders;
  std::vector<Pattern> patterns;
  std::vector<Sample> samples;
};

std::vector<uint8_t> write_module(const Module& m);  // throws std::invalid_argument on what the format cannot hold

}  // namespace kelp::gdm
