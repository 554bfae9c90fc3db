// SPDX-License-Identifier: MIT
#pragma once
// A picture as PNG bytes: the one encoder behind stills, frame dumps and the icon.

#include <cstdint>
#include <string>
#include <vector>

namespace kelp {

enum class PngAlpha { dropped, kept };

// `argb` holds width * height pixels, row by row; its alpha goes into the file only when
// kept (the icons), as screens are opaque. Returns the PNG file's bytes; empty only when
// libpng fails, with `error` saying why.
std::vector<uint8_t> encode_png(const uint32_t* argb, int width, int height, std::string& error,
                                PngAlpha alpha = PngAlpha::dropped);

}  // namespace kelp
