// SPDX-License-Identifier: MIT
// Where no GPU draws GL, the picture goes straight to the window's own surface, scaled
// here, and only the rows that changed are sent to the display: a fade of one text row
// moves a twenty-fifth of the pixels that a whole present would.

#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "display/cell_look.h"
#include "display/frame_renderer.h"

namespace kelp {

// The largest 4:3 rectangle centred in an output of w x h: where the picture goes, whether
// a renderer or the surface draws it.
SDL_Rect aspect_rect(int w, int h);

class WindowSurfacePainter {
 public:
  // Draws text rows `rows` of the 720 x 400 picture (ARGB, row by row) into the largest 4:3
  // rectangle of the window, or the whole picture and the border around it when `whole`,
  // with nearest pixels by one mapping, so a band meets the rest without a seam.
  void paint(SDL_Window* window, const std::vector<uint32_t>& picture, FrameRenderer::Rows rows, Rgb border,
             bool whole);

 private:
  std::vector<int> source_column_;  // of each column of the rectangle
};

}  // namespace kelp
