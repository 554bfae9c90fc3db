// SPDX-License-Identifier: MIT
// PNG encoding through libpng into memory, so that callers can publish files whole.

#include "display/png_image.h"

#include <png.h>

#include <csetjmp>

namespace kelp {

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

// What libpng may jump out of, away from the caller's locals that setjmp would clobber; `row`
// holds 4 bytes a pixel and belongs to the caller, so a jump leaks nothing.
void write_picture(png_structp png, png_infop info, const uint32_t* argb, int width, int height, PngAlpha alpha,
                   uint8_t* row) {
  const size_t channels = alpha == PngAlpha::kept ? 4 : 3;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha == PngAlpha::kept ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = argb + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
      uint8_t* out_pixel = &row[x * channels];
      out_pixel[0] = static_cast<uint8_t>(in[x] >> 16);
      out_pixel[1] = static_cast<uint8_t>(in[x] >> 8);
      out_pixel[2] = static_cast<uint8_t>(in[x]);
      if (channels == 4) out_pixel[3] = static_cast<uint8_t>(in[x] >> 24);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
}

}  // namespace

std::vector<uint8_t> encode_png(const uint32_t* argb, int width, int height, std::string& error, PngAlpha alpha) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng could not start";
    return {};
  }
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    error = "libpng could not encode the picture";
    return {};
  }
  png_set_write_fn(png, &out, append, no_flush);
  write_picture(png, info, argb, width, height, alpha, row.data());
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace kelp
