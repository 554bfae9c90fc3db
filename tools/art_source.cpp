// SPDX-License-Identifier: MIT
// The art source format: glyph and attribute blocks of plain UTF-8 text.

#include "tools/art_source.h"

#include <array>
#include <cstdio>
#include <optional>
#include <sstream>

#include "console/cp437.h"
#include "tools/input_file.h"

namespace kelp::art {

namespace {

[[noreturn]] void fail(int line, const std::string& what) {
  throw SourceError("line " + std::to_string(line) + ": " + tools::printable(what, 120));
}

std::vector<uint8_t> decode_glyphs(const std::string& s, int line) {
  std::vector<uint8_t> out;
  size_t at = 0;
  while (at < s.size()) {
    const auto c = cp437::next_utf8(s, at);
    if (!c) fail(line, "malformed UTF-8");
    const auto b = cp437::from_unicode(*c);
    if (!b) fail(line, "character U+" + std::to_string(static_cast<uint32_t>(*c)) + " is not in code page 437");
    out.push_back(*b);
  }
  return out;
}

}  // namespace

Picture parse_source(const std::string& text) {
  Picture p;
  std::array<std::optional<uint8_t>, 128> legend{};
  std::vector<std::pair<int, std::string>> chars, attrs;
  enum class Section { header, glyphs, keys } section = Section::header;
  bool have_size = false;

  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "[chars]") {
      section = Section::glyphs;
      continue;
    }
    if (line == "[attrs]") {
      section = Section::keys;
      continue;
    }
    if (section == Section::glyphs) {
      chars.emplace_back(number, line);
      continue;
    }
    if (section == Section::keys) {
      attrs.emplace_back(number, line);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "picture") {
      if (!(words >> p.width >> p.height) || p.width < 1 || p.width > 80 || p.height < 1 || p.height > 25)
        fail(number, "picture needs a width of 1 to 80 and a height of 1 to 25");
      have_size = true;
    } else if (word == "legend") {
      std::string key, hex;
      if (!(words >> key >> hex) || key.size() != 1 || key[0] <= ' ' || key[0] > '~')
        fail(number, "legend needs a printable key and an attribute");
      size_t used = 0;
      unsigned long value = 0;
      try {
        value = std::stoul(hex, &used, 16);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != hex.size() || value > 0xFF) fail(number, "attribute must be a hex byte: " + hex);
      auto& slot = legend[static_cast<size_t>(key[0])];
      if (slot) fail(number, "legend key '" + key + "' given twice");
      slot = static_cast<uint8_t>(value);
    } else {
      fail(number, "unknown directive: " + word);
    }
  }
  if (!have_size) fail(number, "missing 'picture <width> <height>'");
  // Trailing empty lines of an editor do not count as rows.
  while (static_cast<int>(chars.size()) > p.height && chars.back().second.empty()) chars.pop_back();
  while (static_cast<int>(attrs.size()) > p.height && attrs.back().second.empty()) attrs.pop_back();
  if (static_cast<int>(chars.size()) != p.height)
    fail(number, "[chars] must have " + std::to_string(p.height) + " lines");
  if (static_cast<int>(attrs.size()) != p.height)
    fail(number, "[attrs] must have " + std::to_string(p.height) + " lines");

  for (int r = 0; r < p.height; ++r) {
    const auto& [attr_line, keys] = attrs[static_cast<size_t>(r)];
    const auto& [char_line, glyph_text] = chars[static_cast<size_t>(r)];
    if (static_cast<int>(keys.size()) > p.width) fail(attr_line, "row is wider than the picture");
    std::vector<uint8_t> glyphs = decode_glyphs(glyph_text, char_line);
    if (glyphs.size() > keys.size()) fail(char_line, "characters beyond the row's last attribute");
    glyphs.resize(keys.size(), 0x20);
    std::vector<Cell> row;
    for (size_t c = 0; c < keys.size(); ++c) {
      const auto k = static_cast<unsigned char>(keys[c]);
      if (k >= legend.size() || !legend[k]) fail(attr_line, std::string("key '") + keys[c] + "' has no legend");
      row.push_back({glyphs[c], *legend[k]});
    }
    p.rows.push_back(std::move(row));
  }
  return p;
}

std::optional<std::string> write_source(const Picture& picture, const std::string& comment) {
  constexpr std::string_view keys =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!\"$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  std::array<char, 256> key_of{};
  std::string legend, glyphs, attributes;
  size_t used = 0;
  for (const auto& row : picture.rows) {
    std::string glyph_line, key_line;
    for (const Cell& cell : row) {
      if (!key_of[cell.attribute]) {
        if (used == keys.size()) return std::nullopt;
        key_of[cell.attribute] = keys[used++];
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", cell.attribute);
        legend += std::string("legend ") + key_of[cell.attribute] + " " + hex + "\n";
      }
      key_line.push_back(key_of[cell.attribute]);
      cp437::append_utf8(glyph_line, cp437::to_unicode()[cell.character]);
    }
    while (!glyph_line.empty() && glyph_line.back() == ' ') glyph_line.pop_back();
    glyphs += glyph_line + "\n";
    attributes += key_line + "\n";
  }
  return "# " + comment + "\npicture " + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n" +
         legend + "[chars]\n" + glyphs + "[attrs]\n" + attributes;
}

}  // namespace kelp::art
