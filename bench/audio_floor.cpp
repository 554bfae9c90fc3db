// SPDX-License-Identifier: MIT
// What SDL's audio thread costs by itself: a device opened as the live engine opens it, fed
// silence by a callback that does nothing else, so the presenters' audio figures can be read
// against it.
//   audio_floor SECONDS

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "music/device_engine.h"
#include "music/sdl_audio_device.h"

namespace {
void silence(void* /*unused*/, Uint8* stream, int len) { std::memset(stream, 0, static_cast<size_t>(len)); }
}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: audio_floor SECONDS\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "audio_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_AudioSpec want = kelp::sdl_device_spec(kelp::DeviceEngine::asked_rate);
  want.callback = &silence;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained, 0);
  if (device == 0) {
    std::fprintf(stderr, "audio_floor: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_PauseAudioDevice(device, 0);
  SDL_Delay(static_cast<Uint32>(seconds) * 1000);
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  return 0;
}
