// SPDX-License-Identifier: MIT
#pragma once
// The names under which a loader built from a group's files lists its pictures and texts
// in the resource directory, behind the driver and the module. The program looks for
// them at start-up; an intro without them shows its own.

#include <string>
#include <string_view>

namespace kelp::loader_resources {

inline constexpr std::string_view opening = "OPENING", backdrop = "BACKDROP";

// A picture's crunched record, its palette (16 colours of three 6-bit levels), its font
// (256 glyphs, as many bytes each as the font is high) and, when its bright backgrounds
// are meant, a one-byte mark.
inline std::string screen(std::string_view picture) { return std::string(picture) + ".SCR"; }
inline std::string palette(std::string_view picture) { return std::string(picture) + ".PAL"; }
inline std::string font(std::string_view picture) { return std::string(picture) + ".FNT"; }
inline std::string ice(std::string_view picture) { return std::string(picture) + ".ICE"; }

// Code page 437 lines, each ended by CR LF.
inline constexpr std::string_view credits = "CREDITS.TXT", end_screen = "END.TXT";

inline constexpr size_t palette_size = 48;
inline constexpr size_t font_size = 256 * 16;

}  // namespace kelp::loader_resources
