// SPDX-License-Identifier: MIT
#pragma once
// The music engine of this system: the module is read through the program's own file
// and played into an SDL2 audio device, mixed in the audio callback.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "music/module_reader.h"
#include "music/music_engine.h"
#include "music/output_gain.h"
#include "music/sound_renderer.h"

namespace kelp {

// The device as the live engine asks for it, without its callback: 16-bit stereo at 44.1 kHz,
// with a buffer short enough that a fade is heard in step (SDL keeps it a power of two).
SDL_AudioSpec live_device_spec();

class XmpEngine final : public MusicEngine {
 public:
  explicit XmpEngine(SoundMode mode = SoundMode::card) : mode_(mode) {}
  XmpEngine(const XmpEngine&) = delete;
  XmpEngine& operator=(const XmpEngine&) = delete;
  ~XmpEngine() override;

  DriverLoad load_driver(const std::string& file_name, int32_t offset, DriverSettings asked) override;
  ModuleLoad load_module(int16_t handle, int32_t offset) override;
  int32_t start_output(int16_t channels, int16_t boost) override;
  void start_music() override;
  int16_t set_volume(int16_t volume) override;
  void stop_music() override;
  void stop_output() override;
  void unload_module() override;
  void free_driver() override;

  int device_rate() const { return obtained_.freq; }  // what SDL gave

  // The listener's controls, from the presenter's thread: the device held still (a pause),
  // and the gain on what it plays.
  void hold_output(bool held);
  OutputGain& output_gain() { return gain_; }

 private:
  static void callback(void* self, Uint8* stream, int len);

  SoundMode mode_;
  bool driver_loaded_ = false;
  DriverSettings found_{};
  bool sdl_audio_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec obtained_{};
  std::unique_ptr<SoundRenderer> renderer_;  // touched by the callback only under the device lock
  bool module_loaded_ = false;
  bool output_started_ = false;
  std::vector<char> module_bytes_;
  int volume_ = 64;  // the show's, kept across a reload of the driver
  OutputGain gain_;
  // The presenter's thread holds the device while the show's starts, stops or closes it.
  std::mutex device_state_;
  bool held_ = false;
};

}  // namespace kelp
