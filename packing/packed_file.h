// SPDX-License-Identifier: MIT
#pragma once
// The contract between the packer and the program: the offsets block the program keeps
// and the packer fills, and the driver block the packer appends and the engine checks.

#include <cstdint>
#include <string_view>

namespace kelp {

// Kept in the program image; the packer finds the block by its tag after linking and
// writes the two offsets. Zero in a program that was never packed; tests set them.
struct ResourceOffsets {
  char tag[16];
  uint32_t driver_offset;
  uint32_t module_offset;
};
inline constexpr char resource_offsets_tag[16] = "KELP:RESOURCES";

namespace driver_block {

// It begins with the driver's signature; on this system the host mixes the music, so
// the rest is ours.
inline constexpr std::string_view signature = "BWSB Music and Sound Engine v1.20 (SB 2.x)";
inline constexpr std::string_view file_name = "SB2X.MSE";
// After the signature: CR LF, the DOS end-of-file mark, then a note of what it is.
inline constexpr std::string_view note =
    "\r\n\x1a"
    "Stand-in for the Sound Blaster 2.x driver: the music is mixed by the host.";
inline constexpr uint32_t size = 512;  // signature, note, zero bytes to here

}  // namespace driver_block

// The largest module the engine loads and the packer accepts; no module of this format
// comes near it.
inline constexpr uint32_t module_size_limit = 16u * 1024 * 1024;

}  // namespace kelp
