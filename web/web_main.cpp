// SPDX-License-Identifier: MIT
// The page's side of the show: the still before the click, the show on the page's one thread
// (Asyncify at the machine's sleep), frames to the canvas, keys from the page.

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "console/bios_keys.h"
#include "console/machine.h"
#include "display/frame_renderer.h"
#include "music/device_engine.h"
#include "music/embedded_resources.h"
#include "packing/packed_file.h"
#include "show/program.h"
#include "web/page_host_clock.h"
#include "web/web_audio.h"

namespace kelp {
namespace {

// Embedded at link time: the packer's output for a program that is only its offsets block.
constexpr const char* own_file = "/kelp-intro";
// The still before the click: a frame of the opening picture's two-second hold.
constexpr uint64_t still_frame = 70;
// The hold ends on the clock's whole second, from frame 71 at the earliest: the still is drawn
// at a fixed time of day, the one tests/helpers/frame_picture.cpp draws the native picture at.
constexpr int64_t still_time_of_day_ns = 10LL * 3600 * 1'000'000'000;

// clang-format off
EM_JS(void, page_present, (const uint8_t* rgba, int first_line, int lines, double number), {
  Module.kelpPresent(rgba, first_line, lines, number);
});
// clang-format on

// The offsets block of the program part, when the file holds exactly one whose driver
// offset points at the driver block. The native program holds the tag once, so the search
// lives here, in the page, and not in any code the native program links.
std::optional<ResourceOffsets> find_resource_offsets(const std::vector<uint8_t>& file) {
  const auto* tag = reinterpret_cast<const uint8_t*>(resource_offsets_tag);
  const auto first = std::search(file.begin(), file.end(), tag, tag + sizeof resource_offsets_tag);
  if (first == file.end() || std::search(first + 1, file.end(), tag, tag + sizeof resource_offsets_tag) != file.end())
    return std::nullopt;
  const size_t at = static_cast<size_t>(first - file.begin());
  if (file.size() - at < sizeof(ResourceOffsets)) return std::nullopt;
  ResourceOffsets offsets{};
  std::memcpy(&offsets, file.data() + at, sizeof offsets);
  const auto& signature = driver_block::signature;
  if (offsets.driver_offset > file.size() || file.size() - offsets.driver_offset < signature.size() ||
      std::memcmp(file.data() + offsets.driver_offset, signature.data(), signature.size()) != 0)
    return std::nullopt;
  return offsets;
}

// The offsets the packer wrote into the program part of the intro file: at its start for
// the page's own, inside the native program of a loader that a user gave the page.
bool load_resource_offsets() {
  FILE* f = std::fopen(own_file, "rb");
  if (f == nullptr) return false;
  std::vector<uint8_t> bytes;
  uint8_t block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  const auto offsets = find_resource_offsets(bytes);
  if (!offsets) return false;
  resource_offsets.driver_offset = offsets->driver_offset;
  resource_offsets.module_offset = offsets->module_offset;
  return true;
}

// Draws each frame into a 720 x 400 RGBA picture and hands the changed lines to the page.
class CanvasSink : public FrameSink {
 public:
  CanvasSink() : rgba_(static_cast<size_t>(frame_width) * frame_height * 4) {}
  void on_frame(const Frame& frame) override {
    const FrameRenderer::Rows rows = renderer_.render(frame);
    const int first = rows.first * cell_height, lines = rows.count * cell_height;
    const std::vector<uint32_t>& argb = renderer_.pixels();
    for (size_t i = static_cast<size_t>(first) * frame_width, end = i + static_cast<size_t>(lines) * frame_width;
         i < end; ++i) {
      const uint32_t p = argb[i];
      uint8_t* out = &rgba_[i * 4];
      out[0] = static_cast<uint8_t>(p >> 16);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p);
      out[3] = static_cast<uint8_t>(p >> 24);
    }
    page_present(rgba_.data(), first, lines, static_cast<double>(frame.number));
  }

 private:
  FrameRenderer renderer_;
  std::vector<uint8_t> rgba_;
};

// Keeps only the still's frame, then lets the show end unseen.
class StillSink final : public FrameSink {
 public:
  explicit StillSink(CanvasSink& canvas) : canvas_(canvas) {}
  void attach(Machine& machine) { machine_ = &machine; }
  void on_frame(const Frame& frame) override {
    if (frame.number != still_frame) return;
    canvas_.on_frame(frame);
    machine_->request_quit();
  }

 private:
  CanvasSink& canvas_;
  Machine* machine_ = nullptr;
};

Machine* running = nullptr;

}  // namespace
}  // namespace kelp

using namespace kelp;

// The opening picture as it stands before the show starts; 0 when drawn.
extern "C" EMSCRIPTEN_KEEPALIVE int kelp_show_still() {
  if (!load_resource_offsets()) return 1;
  CanvasSink canvas;
  StillSink still(canvas);
  MachineConfig config;
  config.clock = ClockMode::free_running;
  config.start_of_day_ns = still_time_of_day_ns;
  config.sink = &still;
  config.program_path = own_file;
  Machine machine(std::move(config));
  still.attach(machine);
  NoCardEngine no_card;
  return run_program(machine, no_card);
}

// The show in real time; returns its exit code when it ends. Called asynchronously: it
// sleeps whenever the machine is ahead of the page's clock. `sound`: 0 none, 1 the card's,
// 2 a modern tracker's.
extern "C" EMSCRIPTEN_KEEPALIVE int kelp_run(int sound) {
  if (running != nullptr || !load_resource_offsets()) return 1;
  CanvasSink canvas;
  PageHostClock host_clock;
  MachineConfig config;
  config.clock = ClockMode::real_time;
  config.sink = &canvas;
  config.program_path = own_file;
  config.host_clock = &host_clock;
  Machine machine(std::move(config));
  WebAudioDevice audio_device;
  DeviceEngine music(audio_device, sound == 2 ? SoundMode::modern : SoundMode::card);
  NoCardEngine no_card;
  MusicEngine& engine = sound != 0 ? static_cast<MusicEngine&>(music) : no_card;
  running = &machine;
  const int code = run_program(machine, engine);
  running = nullptr;
  return code;
}

// A key going down on the page: a PC scan code (0 for keys without an entry) and the
// bios::Modifier bits held.
extern "C" EMSCRIPTEN_KEEPALIVE void kelp_key(int scan_code, int modifiers) {
  if (running == nullptr) return;
  const std::optional<KeyEntry> entry =
      scan_code > 0 ? bios::entry_for_key(static_cast<uint8_t>(scan_code), modifiers) : std::nullopt;
  running->post_key(entry ? KeyPress{entry} : KeyPress::modifier_only());
}

int main() { return 0; }
