// SPDX-License-Identifier: MIT
#pragma once
// A music engine that plays nothing and writes down every call, for proving what the
// show asks of the engine and in which order.

#include <string>
#include <vector>

#include "music/music_engine.h"

namespace kelp::test {

class EngineSpy final : public MusicEngine {
 public:
  int16_t driver_status = 0;
  int16_t module_status = 0;
  ModuleHeader header_to_load;
  std::vector<std::string> calls;
  std::vector<int16_t> volumes;
  std::string driver_file;
  int32_t driver_offset = -1, module_offset = -1;
  int16_t module_handle = -1;
  int16_t output_channels = -1;

  EngineSpy() {
    header_to_load.bytes.fill(0);
    for (int ch = 1; ch <= 32; ++ch) header_to_load.bytes[static_cast<size_t>(80 + ch)] = ch <= 4 ? 8 : 255;
  }

  DriverLoad load_driver(const std::string& file, int32_t offset, DriverSettings asked) override {
    driver_file = file;
    driver_offset = offset;
    calls.push_back("load_driver " + std::to_string(asked.rate) + " " + std::to_string(asked.buffer_size) + " " +
                    std::to_string(asked.port) + " " + std::to_string(asked.irq) + " " + std::to_string(asked.dma));
    return {driver_status, {asked.rate, asked.buffer_size, 0x220, 7, 1}};  // what a detection would write back
  }
  ModuleLoad load_module(int16_t handle, int32_t offset) override {
    calls.push_back("load_module");
    module_handle = handle;
    module_offset = offset;
    return {module_status, module_status == 0, header_to_load};
  }
  int32_t start_output(int16_t channels, int16_t boost) override {
    output_channels = channels;
    calls.push_back("start_output " + std::to_string(channels) + " " + std::to_string(boost));
    return 22'222;
  }
  void start_music() override { calls.push_back("start_music"); }
  int16_t set_volume(int16_t volume) override {
    volumes.push_back(volume);
    return volume;
  }
  void stop_music() override { calls.push_back("stop_music"); }
  void stop_output() override { calls.push_back("stop_output"); }
  void unload_module() override { calls.push_back("unload_module"); }
  void free_driver() override { calls.push_back("free_driver"); }
};

}  // namespace kelp::test
