// SPDX-License-Identifier: MIT
// Nearest-pixel scaling of the picture into an SDL window surface, a band of rows at a time.

#include "present/window_surface.h"

namespace kelp {

SDL_Rect aspect_rect(int w, int h) {
  int dw = w, dh = w * 3 / 4;
  if (dh > h) {
    dh = h;
    dw = h * 4 / 3;
  }
  return {(w - dw) / 2, (h - dh) / 2, dw, dh};
}

void WindowSurfacePainter::paint(SDL_Window* window, const std::vector<uint32_t>& picture, FrameRenderer::Rows rows,
                                 Rgb border, bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
  const SDL_Rect dest = aspect_rect(surface->w, surface->h);
  const int w = dest.w, h = dest.h;
  if (static_cast<int>(source_column_.size()) != w) {
    source_column_.resize(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) source_column_[static_cast<size_t>(x)] = x * frame_width / w;
  }
  if (whole) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, border.red, border.green, border.blue));
    rows = {0, screen_rows};
  }
  // The rectangle's rows whose source row lies in the band.
  const int first_line = rows.first * cell_height, end_line = (rows.first + rows.count) * cell_height;
  const int top = (first_line * h + frame_height - 1) / frame_height;
  const int bottom = (end_line * h + frame_height - 1) / frame_height;
  // Window surfaces are 32-bit with red, green and blue in the picture's places almost
  // everywhere; any other layout is mapped pixel by pixel.
  const SDL_PixelFormat* f = surface->format;
  const bool same_layout =
      f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 && f->Bmask == 0x0000FF;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  for (int y = top; y < bottom; ++y) {
    const uint32_t* from = picture.data() + static_cast<size_t>(y * frame_height / h) * frame_width;
    auto* to = reinterpret_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(dest.y + y) * surface->pitch;
    if (same_layout) {
      auto* out = reinterpret_cast<uint32_t*>(to) + dest.x;
      for (int x = 0; x < w; ++x) out[x] = from[source_column_[static_cast<size_t>(x)]];
    } else {
      for (int x = 0; x < w; ++x) {
        const uint32_t p = from[source_column_[static_cast<size_t>(x)]];
        const Uint32 mapped =
            SDL_MapRGB(f, static_cast<Uint8>(p >> 16), static_cast<Uint8>(p >> 8), static_cast<Uint8>(p));
        SDL_memcpy(to + static_cast<size_t>(dest.x + x) * f->BytesPerPixel, &mapped, f->BytesPerPixel);
      }
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) {
    SDL_UpdateWindowSurface(window);
  } else if (bottom > top) {
    const SDL_Rect band{dest.x, dest.y + top, w, bottom - top};
    SDL_UpdateWindowSurfaceRects(window, &band, 1);
  }
}

}  // namespace kelp
