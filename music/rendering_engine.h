// SPDX-License-Identifier: MIT
#pragma once
// What the live and the recording engine share: the driver block and the module read
// through the program's own file as the original did, a sound renderer made at the output's
// rate, and the show's volume, kept across a reload of the driver. Each engine says where
// the sound goes and how a change to the renderer meets the output.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "music/music_engine.h"
#include "music/sound_mode.h"
#include "music/sound_renderer.h"

namespace kelp {

class RenderingEngine : public MusicEngine {
 public:
  RenderingEngine(const RenderingEngine&) = delete;
  RenderingEngine& operator=(const RenderingEngine&) = delete;

  DriverLoad load_driver(const std::string& file_name, int32_t offset, DriverSettings asked) final;
  ModuleLoad load_module(int16_t handle, int32_t offset) final;
  void start_music() final;
  int16_t set_volume(int16_t volume) final;
  void stop_music() final;
  void unload_module() final;
  void free_driver() final;

  int rate() const { return rate_; }                     // the output's, 0 without a driver
  bool music_started() const { return music_started_; }  // the module loaded and played
  bool playing() const { return renderer_ && renderer_->playing(); }
  int volume() const { return volume_; }

 protected:
  // The most derived class's destructor calls free_driver(), while its output still exists.
  explicit RenderingEngine(SoundMode mode) : mode_(mode) {}

  // The output's rate once open, 0 when there is none: no card.
  virtual int open_output() = 0;
  virtual void close_output() = 0;
  // Around every change to the renderer.
  virtual void before_change() = 0;
  virtual void after_change() {}

  bool driver_loaded() const { return renderer_ != nullptr; }
  // Changed only between before_change() and after_change(); the output renders from it.
  SoundRenderer* renderer() { return renderer_.get(); }

 private:
  class Change;

  SoundMode mode_;
  int rate_ = 0;
  DriverSettings found_{};
  std::unique_ptr<SoundRenderer> renderer_;
  bool module_loaded_ = false;
  bool music_started_ = false;
  std::vector<char> module_bytes_;
  int volume_ = 64;
};

}  // namespace kelp
