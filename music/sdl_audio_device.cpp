// SPDX-License-Identifier: MIT
// The SDL2 device: its audio subsystem held only while the device is open, so a program that
// never plays starts no audio thread.

#include "music/sdl_audio_device.h"

namespace kelp {

SDL_AudioSpec sdl_device_spec(int rate) {
  constexpr int frames = 1024;
  static_assert(frames * 1000 / 44'100 < 30, "the buffer stays under 30 ms, so a fade is heard in step");
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = frames;
  return want;
}

int SdlAudioDevice::open(int rate, Pull pull) {
  close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  subsystem_ = true;
  pull_ = std::move(pull);
  SDL_AudioSpec want = sdl_device_spec(rate);
  want.callback = &SdlAudioDevice::callback;
  want.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained, 0);
  if (device_ == 0) {
    close();
    return 0;
  }
  return obtained.freq;
}

void SdlAudioDevice::pause(bool paused) {
  if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudioDevice::lock() {
  if (device_ != 0) SDL_LockAudioDevice(device_);
}

void SdlAudioDevice::unlock() {
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void SdlAudioDevice::close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to return
  device_ = 0;
  pull_ = nullptr;
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

void SdlAudioDevice::callback(void* self, Uint8* stream, int len) {
  auto* device = static_cast<SdlAudioDevice*>(self);
  device->pull_(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / (2 * sizeof(int16_t)));
}

}  // namespace kelp
