// SPDX-License-Identifier: MIT
// Whether a GL context for a window would be drawn by a GPU, told before one is made:
// a GL that the CPU rasterises loads tens of MB of driver and costs more than SDL's own
// software renderer does for a picture this small.

#pragma once

struct SDL_Window;

namespace kelp {

// False when GL here is known to be drawn by the CPU; true when it has a GPU or when that
// cannot be told (the renderer is then checked once made).
bool gl_on_gpu(SDL_Window* window);

}  // namespace kelp
