// SPDX-License-Identifier: MIT
#pragma once
// Little-endian words in byte vectors and spans, as the DOS-era formats the tools write keep them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelp::le {

inline void put_u16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  put_u16(out, at, v & 0xFFFF);
  put_u16(out, at + 2, v >> 16);
}

inline void append_u16(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 2);
  put_u16(out, out.size() - 2, v);
}

inline void append_u32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  put_u32(out, out.size() - 4, v);
}

// The reading side: the caller has checked that the word lies inside `in`.
inline uint16_t u16_at(std::span<const uint8_t> in, size_t at) {
  return static_cast<uint16_t>(in[at] | in[at + 1] << 8);
}

inline uint32_t u32_at(std::span<const uint8_t> in, size_t at) {
  return u16_at(in, at) | static_cast<uint32_t>(u16_at(in, at + 2)) << 16;
}

}  // namespace kelp::le
