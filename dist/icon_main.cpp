// SPDX-License-Identifier: MIT
// kelp-icon: the desktop icon, made at build time from the opening picture exactly as the
// program shows it: decoded on a machine, drawn by the frame renderer, shrunk to a square.
//   kelp-icon SIZE OUTPUT.png

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "console/machine.h"
#include "console/vga_timing.h"
#include "display/frame_renderer.h"
#include "display/png_image.h"
#include "files/published_file.h"
#include "screens/stored_screens.h"

namespace {

class LastFrame : public kelp::FrameSink {
 public:
  void on_frame(const kelp::Frame& frame) override { frame_ = frame; }
  const kelp::Frame& frame() const { return frame_; }

 private:
  kelp::Frame frame_;
};

kelp::Frame opening_frame() {
  LastFrame last;
  kelp::MachineConfig config;
  config.clock = kelp::ClockMode::free_running;
  config.start_of_day_ns = 0;
  config.sink = &last;
  kelp::Machine machine(std::move(config));
  machine.run([&] {
    kelp::show_crunched_screen(kelp::opening_screen, 0);
    machine.advance(kelp::vga::presentation_time(1));  // a frame period on: the picture is published
  });
  kelp::Frame frame = last.frame();
  frame.cursor.hidden = true;  // the show hides it; the icon is the picture alone
  frame.blink_visible = true;
  return frame;
}

// The 720 x 400 picture at the 4:3 the screen gives it, centred on black in a size x size
// square; each pixel the mean of a 4 x 4 grid of samples, so thin strokes stay visible.
std::vector<uint32_t> shrink_to_square(const std::vector<uint32_t>& picture, int size) {
  std::vector<uint32_t> out(static_cast<size_t>(size) * size, 0xFF000000u);
  const int height = size * 3 / 4, top = (size - height) / 2;
  constexpr int grid = 4;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < size; ++x) {
      uint32_t sum[3] = {0, 0, 0};
      for (int sy = 0; sy < grid; ++sy) {
        for (int sx = 0; sx < grid; ++sx) {
          const int px = (x * grid + sx) * kelp::frame_width / (size * grid);
          const int py = (y * grid + sy) * kelp::frame_height / (height * grid);
          const uint32_t p = picture[static_cast<size_t>(py) * kelp::frame_width + static_cast<size_t>(px)];
          for (int c = 0; c < 3; ++c) sum[c] += (p >> (16 - 8 * c)) & 0xFF;
        }
      }
      uint32_t argb = 0xFF000000u;
      for (int c = 0; c < 3; ++c) argb |= (sum[c] + grid * grid / 2) / (grid * grid) << (16 - 8 * c);
      out[static_cast<size_t>(top + y) * static_cast<size_t>(size) + static_cast<size_t>(x)] = argb;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int size = 0;
  const std::string size_text = argc == 3 ? argv[1] : "";
  const auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
  if (argc != 3 || ec != std::errc() || end != size_text.data() + size_text.size() || size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: kelp-icon SIZE OUTPUT.png   (SIZE from 16 to 1024)\n");
    return 2;
  }
  try {
    kelp::FrameRenderer renderer;
    renderer.render(opening_frame());
    const std::vector<uint32_t> icon = shrink_to_square(renderer.pixels(), size);
    std::string error;
    const std::vector<uint8_t> png = kelp::encode_png(icon.data(), size, size, error);
    if (png.empty()) throw std::runtime_error(error);
    kelp::files::write_file_whole(argv[2], std::string(png.begin(), png.end()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-icon: %s: %s\n", argv[2], e.what());
    return 1;
  }
  return 0;
}
