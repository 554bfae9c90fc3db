#pragma once
// The sound-driver block the program carries at DRIVER_OFFSET. It begins with the
// driver's signature; on this system the host mixes the music, so the rest is ours.

#include <cstdint>
#include <string_view>

namespace kelp::driver_block {

inline constexpr std::string_view signature = "BWSB Music and Sound Engine v1.20 (SB 2.x)";
inline constexpr std::string_view file_name = "SB2X.MSE";
// After the signature: CR LF, the DOS end-of-file mark, then a note of what it is.
inline constexpr std::string_view note =
    "\r\n\x1a"
    "Stand-in for the Sound Blaster 2.x driver: the music is mixed by the host.";
inline constexpr uint32_t size = 512;  // signature, note, zero bytes to here

}  // namespace kelp::driver_block
