// SPDX-License-Identifier: MIT
#pragma once
// The music engine's operations as the show calls them, over a replaceable engine. The
// engine_* calls keep the original shape (every argument by reference); the engine
// underneath takes values and returns statuses.

#include <cstdint>
#include <string>

#include "music/module_header.h"

namespace kelp {

// The card settings the show asks for (rate in kHz, buffer in bytes, -1 and 255 for
// "detect"), and those the driver found.
struct DriverSettings {
  int16_t rate, buffer_size, port, irq, dma;
};
struct DriverLoad {
  int16_t status;  // 0: loaded, and a card was found
  DriverSettings settings;
};
struct ModuleLoad {
  int16_t status;            // 0: loaded
  bool header_read = false;  // the header block was read, whether or not the module loaded
  ModuleHeader header{};
};

class MusicEngine {
 public:
  virtual ~MusicEngine() = default;
  virtual DriverLoad load_driver(const std::string& file_name, int32_t offset, DriverSettings asked) = 0;
  virtual ModuleLoad load_module(int16_t handle, int32_t offset) = 0;
  virtual int32_t start_output(int16_t channels, int16_t boost) = 0;  // the mixing rate, 0 on failure
  virtual void start_music() = 0;
  virtual int16_t set_volume(int16_t volume) = 0;  // 255 asks only; returns the volume in effect
  virtual void stop_music() = 0;
  virtual void stop_output() = 0;
  virtual void unload_module() = 0;
  virtual void free_driver() = 0;
};

// The engine of a machine without a sound card: the driver finds no card.
class NoCardEngine final : public MusicEngine {
 public:
  DriverLoad load_driver(const std::string&, int32_t, DriverSettings asked) override { return {1, asked}; }
  ModuleLoad load_module(int16_t, int32_t) override { return {3}; }
  int32_t start_output(int16_t, int16_t) override { return 0; }
  void start_music() override {}
  int16_t set_volume(int16_t) override { return 0; }
  void stop_music() override {}
  void stop_output() override {}
  void unload_module() override {}
  void free_driver() override {}
};

// The engine behind the engine_* operations; the no-card engine when none is installed.
void install_music_engine(MusicEngine* engine);

int16_t engine_load_driver(const std::string& file_name, int32_t& offset, int16_t& rate, int16_t& buffer_size,
                           int16_t& port, int16_t& irq, int16_t& dma);
void engine_load_module(int16_t& handle, int32_t& offset, int16_t& status, ModuleHeader& header);
int32_t engine_start_output(int16_t& channels, int16_t& boost);
void engine_start_music();
int16_t engine_set_volume(int16_t& volume);
void engine_stop_music();
void engine_stop_output();
void engine_unload_module();
void engine_free_driver();

}  // namespace kelp
