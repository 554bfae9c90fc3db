// SPDX-License-Identifier: MIT
#pragma once
// Little-endian words in byte vectors, as the DOS-era formats the tools write keep them.

#include <cstddef>
#include <cstdint>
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

}  // namespace kelp::le
