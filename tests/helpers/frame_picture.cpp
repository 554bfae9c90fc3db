// SPDX-License-Identifier: MIT
// The native renderer's picture of one frame of a free-running show with no sound card, as
// raw RGBA bytes (720 x 400 x 4): the reference the page's canvas is checked against.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/machine.h"
#include "display/frame_renderer.h"
#include "music/music_engine.h"
#include "show/program.h"

namespace {

class PictureOfFrame final : public kelp::FrameSink {
 public:
  explicit PictureOfFrame(uint64_t number) : number_(number) {}
  void attach(kelp::Machine& machine) { machine_ = &machine; }
  void on_frame(const kelp::Frame& frame) override {
    if (frame.number != number_) return;
    renderer_.render(frame);
    found = true;
    machine_->request_quit();  // the rest of the show runs unseen
  }
  const std::vector<uint32_t>& pixels() const { return renderer_.pixels(); }
  bool found = false;

 private:
  uint64_t number_;
  kelp::Machine* machine_ = nullptr;
  kelp::FrameRenderer renderer_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: kelp-frame-picture FRAME OUT.rgba [PROGRAM-FILE]\n", stderr);
    return 2;
  }
  char* end = nullptr;
  const unsigned long long number = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "kelp-frame-picture: not a frame number: %s\n", argv[1]);
    return 2;
  }
  PictureOfFrame picture(number);
  kelp::MachineConfig config;
  config.clock = kelp::ClockMode::free_running;
  // 10:00: the page's still is drawn at that time of day too. Frames past 70 depend on it: the
  // opening's hold ends on the clock's whole second.
  config.start_of_day_ns = 10LL * 3600 * 1'000'000'000;
  config.sink = &picture;
  if (argc == 4) config.program_path = argv[3];  // a loader file, whose pieces the show draws
  kelp::Machine machine(std::move(config));
  picture.attach(machine);
  kelp::NoCardEngine no_card;
  kelp::run_program(machine, no_card);
  if (!picture.found) {
    std::fprintf(stderr, "kelp-frame-picture: the show has no frame %llu\n", number);
    return 1;
  }
  std::string rgba;
  rgba.reserve(picture.pixels().size() * 4);
  for (const uint32_t p : picture.pixels()) {
    rgba.push_back(static_cast<char>(p >> 16));
    rgba.push_back(static_cast<char>(p >> 8));
    rgba.push_back(static_cast<char>(p));
    rgba.push_back(static_cast<char>(p >> 24));
  }
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(rgba.data(), 1, rgba.size(), out) != rgba.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "kelp-frame-picture: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
