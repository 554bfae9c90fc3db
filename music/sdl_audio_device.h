// SPDX-License-Identifier: MIT
#pragma once
// The live engine's device on the desktop: an SDL2 audio device, mixed in SDL's audio thread.

#include <SDL.h>

#include "music/audio_device.h"

namespace kelp {

// The device as it is asked for, without its callback: 16-bit stereo at `rate`, with a buffer
// short enough that a fade is heard in step (SDL keeps it a power of two).
SDL_AudioSpec sdl_device_spec(int rate);

class SdlAudioDevice final : public AudioDevice {
 public:
  SdlAudioDevice() = default;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
  ~SdlAudioDevice() override { close(); }

  int open(int rate, Pull pull) override;
  void pause(bool paused) override;
  void lock() override;
  void unlock() override;
  void close() override;

 private:
  static void callback(void* self, Uint8* stream, int len);

  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;
  Pull pull_;
};

}  // namespace kelp
