// SPDX-License-Identifier: MIT
#pragma once
// The music engine of a recording: reads the module as the live engine does but opens no
// audio device; the sound is rendered in step with machine time, every start, volume step
// and stop taking effect at the sample of the machine time the show made it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "music/music_engine.h"
#include "music/sound_renderer.h"

namespace kelp {

class RecorderEngine final : public MusicEngine {
 public:
  static constexpr int rate = 48'000;  // what every container's audio codec takes

  // `now_ns` reads machine time. Without `render_sound` only the volume is followed.
  RecorderEngine(SoundMode mode, bool render_sound, std::function<uint64_t()> now_ns);
  RecorderEngine(const RecorderEngine&) = delete;
  RecorderEngine& operator=(const RecorderEngine&) = delete;
  ~RecorderEngine() override;

  DriverLoad load_driver(const std::string& file_name, int32_t offset, DriverSettings asked) override;
  ModuleLoad load_module(int16_t handle, int32_t offset) override;
  int32_t start_output(int16_t channels, int16_t boost) override;
  void start_music() override;
  int16_t set_volume(int16_t volume) override;
  void stop_music() override;
  void stop_output() override;
  void unload_module() override;
  void free_driver() override;

  // Renders the sound up to machine time `ns` (never backwards) into the pending samples.
  void render_until(uint64_t ns);
  // Hands over the interleaved stereo samples rendered since the last call.
  void take_samples(std::vector<int16_t>& out);

  bool music_started() const { return music_started_; }  // the module loaded and played
  bool playing() const { return renderer_ && renderer_->playing(); }
  int volume() const { return volume_; }

 private:
  SoundMode mode_;
  bool render_sound_;
  std::function<uint64_t()> now_ns_;
  bool driver_loaded_ = false;
  DriverSettings found_{};
  std::unique_ptr<SoundRenderer> renderer_;
  bool module_loaded_ = false;
  bool music_started_ = false;
  std::vector<char> module_bytes_;
  int volume_ = 64;
  uint64_t rendered_ = 0;  // sample frames since machine time 0
  std::vector<int16_t> pending_;
};

}  // namespace kelp
