// SPDX-License-Identifier: MIT
#pragma once
// The live engine: the module played through an audio device, mixed as the device pulls it,
// with the listener's pause and gain on top.

#include <cstdint>
#include <mutex>

#include "music/audio_device.h"
#include "music/output_gain.h"
#include "music/rendering_engine.h"

namespace kelp {

class DeviceEngine final : public RenderingEngine {
 public:
  static constexpr int asked_rate = 44'100;

  // `device` outlives the engine.
  explicit DeviceEngine(AudioDevice& device, SoundMode mode = SoundMode::card)
      : RenderingEngine(mode), device_(device) {}
  ~DeviceEngine() override { free_driver(); }

  int32_t start_output(int16_t channels, int16_t boost) override;
  void stop_output() override;

  // The listener's controls, from the presenter's thread: the device held still (a pause),
  // and the gain on what it plays.
  void hold_output(bool held);
  OutputGain& output_gain() { return gain_; }

 private:
  int open_output() override;
  void close_output() override;
  void before_change() override { device_.lock(); }
  void after_change() override { device_.unlock(); }
  void pull(int16_t* stereo, size_t frames);

  AudioDevice& device_;
  OutputGain gain_;
  // The presenter's thread holds the device while the show's starts, stops or closes it.
  std::mutex device_state_;
  bool open_ = false;
  bool output_started_ = false;
  bool held_ = false;
};

}  // namespace kelp
