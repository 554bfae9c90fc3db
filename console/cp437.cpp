// SPDX-License-Identifier: MIT
// Code page 437 to Unicode and back, for the terminal and the text sources.

#include "console/cp437.h"

#include <cstdio>
#include <unordered_map>

namespace kelp::cp437 {

const std::array<char32_t, 256>& to_unicode() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    const char32_t low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
                              0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
                              0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    const char32_t high[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
        0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
        0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
        0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
        0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
        0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
        0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
        0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
        0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    for (int i = 0; i < 32; ++i) t[static_cast<size_t>(i)] = low[i];
    for (int i = 32; i < 127; ++i) t[static_cast<size_t>(i)] = static_cast<char32_t>(i);
    t[127] = 0x2302;
    for (int i = 0; i < 128; ++i) t[static_cast<size_t>(128 + i)] = high[i];
    t[0] = 0x0020;  // NUL shows as a blank cell
    return t;
  }();
  return table;
}

std::optional<uint8_t> from_unicode(char32_t c) {
  static const std::unordered_map<char32_t, uint8_t> reverse = [] {
    std::unordered_map<char32_t, uint8_t> r;
    const auto& t = to_unicode();
    for (int i = 255; i >= 1; --i) r[t[static_cast<size_t>(i)]] = static_cast<uint8_t>(i);
    r[0x0020] = 0x20;
    return r;
  }();
  const auto it = reverse.find(c);
  if (it == reverse.end()) return std::nullopt;
  return it->second;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::optional<char32_t> next_utf8(const std::string& s, size_t& at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  int extra = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    c = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    c = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  if (extra > 0 && at + static_cast<size_t>(extra) >= s.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  at += static_cast<size_t>(extra) + 1;
  return c;
}

std::string from_utf8_text(const std::string& text) {
  std::string out;
  int line = 1, column = 1;
  size_t at = 0;
  while (at < text.size()) {
    const auto c = next_utf8(text, at);
    if (!c) throw TextError(line, column, "malformed UTF-8");
    if (*c == '\n' || *c == '\r') {
      out.push_back(static_cast<char>(*c));
      if (*c == '\n') ++line, column = 1;
      continue;
    }
    const auto b = from_unicode(*c);
    if (!b || *b == '\n' || *b == '\r') {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*c));
      throw TextError(
          line, column,
          std::string("character ") + code + (b ? " is a line end in code page 437 text" : " is not in code page 437"));
    }
    out.push_back(static_cast<char>(*b));
    ++column;
  }
  return out;
}

std::string to_utf8_text(std::string_view bytes) {
  std::string out;
  for (const char b : bytes) {
    if (b == '\n' || b == '\r') {
      out.push_back(b);
    } else {
      append_utf8(out, to_unicode()[static_cast<uint8_t>(b)]);
    }
  }
  return out;
}

}  // namespace kelp::cp437
