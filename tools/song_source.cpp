// SPDX-License-Identifier: MIT
// The song source format: header, samples, orders and tracker patterns as text.

#include "tools/song_source.h"

#include <map>
#include <sstream>
#include <vector>

#include "packing/packed_file.h"
#include "tools/input_file.h"
#include "tools/sample_synth.h"

namespace kelp::song {

namespace {

[[noreturn]] void fail(int line, const std::string& what) {
  throw SongError("line " + std::to_string(line) + ": " + tools::printable(what, 120));
}

int number(const std::string& word, int line, int lo, int hi) {
  size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != word.size() || v < lo || v > hi)
    fail(line, "expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ": " + word);
  return v;
}

int hex_value(const std::string& s, int line) {
  int v = 0;
  for (char c : s) {
    v *= 16;
    if (c >= '0' && c <= '9')
      v += c - '0';
    else if (c >= 'A' && c <= 'F')
      v += c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v += c - 'a' + 10;
    else
      fail(line, "not hex: " + s);
  }
  return v;
}

uint8_t parse_note(const std::string& s, int line) {
  if (s == "---") return 0;
  static const std::map<std::string, int> names = {{"C-", 0}, {"C#", 1}, {"D-", 2}, {"D#", 3}, {"E-", 4},  {"F-", 5},
                                                   {"F#", 6}, {"G-", 7}, {"G#", 8}, {"A-", 9}, {"A#", 10}, {"B-", 11}};
  const auto it = names.find(s.substr(0, 2));
  if (s.size() != 3 || it == names.end() || s[2] < '0' || s[2] > '7') fail(line, "bad note: " + s);
  return static_cast<uint8_t>(((s[2] - '0') << 4) | (it->second + 1));
}

gdm::Cell parse_cell(const std::string& text, int line, size_t samples) {
  std::istringstream in(text);
  std::string note, sample, effect, extra;
  if (!(in >> note >> sample >> effect) || (in >> extra)) fail(line, "a cell is note, sample and effect: " + text);
  gdm::Cell c;
  c.note = parse_note(note, line);
  if (sample != "..") {
    c.sample = static_cast<uint8_t>(number(sample, line, 1, 255));
    if (c.sample > samples) fail(line, "no sample " + sample);
  }
  if (effect != "....") {
    if (effect.size() != 4) fail(line, "an effect is four hex digits: " + effect);
    c.effect = static_cast<uint8_t>(hex_value(effect.substr(0, 2), line));
    c.param = static_cast<uint8_t>(hex_value(effect.substr(2), line));
    if (c.effect == 0 || c.effect > 0x1F) fail(line, "no such effect: " + effect);
  }
  return c;
}

// Splits `sample 3 "Lead square" wave shape=1` into words, a quoted name as one.
std::vector<std::string> words_of(const std::string& line, int number_of_line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) fail(number_of_line, "unclosed quote");
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    const size_t end = line.find_first_of(" \t", i);
    words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
    i = end == std::string::npos ? line.size() : end;
  }
  return words;
}

}  // namespace

Song parse(const std::string& text) {
  Song song;
  gdm::Module& m = song.module;
  m.pan_map.fill(255);
  std::istringstream in(text);
  std::string line;
  int n = 0;
  int pattern = -1, next_row = 0;
  size_t sample_bytes = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '#') continue;  // a comment line
    const auto w = words_of(line, n);
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (key.size() == 2 && std::isdigit(static_cast<unsigned char>(key[0]))) {  // a pattern row
      if (pattern < 0) fail(n, "row outside a pattern");
      if (number(key, n, 0, 63) != next_row) fail(n, "rows go 00 to 63 in order");
      const std::string rest = line.substr(line.find(key) + 2);
      std::istringstream cells(rest);
      std::string cell;
      size_t ch = 0;
      while (std::getline(cells, cell, '|')) {
        if (ch >= 32) fail(n, "more than 32 channels");
        m.patterns[static_cast<size_t>(pattern)].rows[static_cast<size_t>(next_row)][ch++] =
            parse_cell(cell, n, m.samples.size());
      }
      ++next_row;
      continue;
    }
    if (pattern >= 0 && next_row != 64 && key != "pattern")
      fail(n, "pattern " + std::to_string(pattern) + " ends before row 63");
    if (key == "title" || key == "musician") {
      std::string value = line.substr(line.find(key) + key.size());
      value.erase(0, value.find_first_not_of(" \t"));
      (key == "title" ? m.title : m.musician) = value;
    } else if (key == "file" && w.size() == 2 && w[1].size() <= 8) {
      song.file_name = w[1];
    } else if (key == "tempo" && w.size() == 2) {
      m.tempo = static_cast<uint8_t>(number(w[1], n, 1, 31));
    } else if (key == "bpm" && w.size() == 2) {
      m.bpm = static_cast<uint8_t>(number(w[1], n, 32, 255));
    } else if (key == "volume" && w.size() == 2) {
      m.global_volume = static_cast<uint8_t>(number(w[1], n, 0, 64));
    } else if (key == "pan" && w.size() >= 2 && w.size() <= 33) {
      for (size_t i = 1; i < w.size(); ++i) m.pan_map[i - 1] = static_cast<uint8_t>(number(w[i], n, 0, 16));
    } else if (key == "sample" && w.size() >= 4) {
      if (number(w[1], n, 1, 255) != static_cast<int>(m.samples.size()) + 1)
        fail(n, "samples are numbered 1, 2, ... in order");
      std::map<std::string, double> params;
      for (size_t i = 4; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        if (eq == std::string::npos) fail(n, "sample parameters are name=value: " + w[i]);
        const std::string value = w[i].substr(eq + 1);
        size_t used = 0;
        try {
          params[w[i].substr(0, eq)] = std::stod(value, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used == 0 || used != value.size()) fail(n, "not a number: " + w[i]);
      }
      try {
        gdm::Sample s = synth::make_sample(w[2], w[3], params);
        s.file_name = "SMP" + std::to_string(m.samples.size() + 1) + ".RAW";
        sample_bytes += s.data.size();
        if (sample_bytes > module_size_limit)  // stopped here, not after synthesising all 255
          fail(n, "the samples grow beyond the engine's module limit of " + std::to_string(module_size_limit >> 20) +
                      " MiB");
        m.samples.push_back(std::move(s));
      } catch (const std::invalid_argument& e) {
        fail(n, e.what());
      }
    } else if (key == "order" && w.size() >= 2) {
      for (size_t i = 1; i < w.size(); ++i) m.orders.push_back(static_cast<uint8_t>(number(w[i], n, 0, 253)));
    } else if (key == "pattern" && w.size() == 2) {
      if (pattern >= 0 && next_row != 64) fail(n, "pattern " + std::to_string(pattern) + " ends before row 63");
      pattern = number(w[1], n, 0, 255);
      if (pattern != static_cast<int>(m.patterns.size())) fail(n, "patterns are numbered 0, 1, ... in order");
      m.patterns.emplace_back();
      next_row = 0;
    } else {
      fail(n, "not understood: " + line);
    }
  }
  if (pattern >= 0 && next_row != 64) fail(n, "the last pattern ends before row 63");
  if (m.patterns.empty() || m.samples.empty() || m.orders.empty()) fail(n, "a song needs samples, patterns and orders");
  for (uint8_t o : m.orders)
    if (o >= m.patterns.size()) fail(n, "order names pattern " + std::to_string(o) + ", which is missing");
  if (song.file_name.empty()) fail(n, "missing 'file NAME' (the module's 8.3 name)");
  return song;
}

}  // namespace kelp::song
