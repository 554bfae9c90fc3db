// SPDX-License-Identifier: MIT
// What SDL's audio thread costs by itself: a device opened as the live engine opens it, fed
// silence by a callback that does nothing else, so the presenters' audio figures can be read
// against it. Given a sound mode, the callback mixes the intro's module instead: the mix's
// share of the audio thread with no show beside it.
//   audio_floor SECONDS [card|modern]

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "bench/built_module.h"
#include "music/device_engine.h"
#include "music/sdl_audio_device.h"
#include "music/sound_renderer.h"

namespace {

void silence(void* /*unused*/, Uint8* stream, int len) { std::memset(stream, 0, static_cast<size_t>(len)); }

void mix(void* renderer, Uint8* stream, int len) {
  static_cast<kelp::SoundRenderer*>(renderer)->render(reinterpret_cast<int16_t*>(stream),
                                                      static_cast<size_t>(len) / (2 * sizeof(int16_t)));
}

std::unique_ptr<kelp::SoundRenderer> started_renderer(kelp::SoundMode mode) {
  auto renderer = std::make_unique<kelp::SoundRenderer>(mode, kelp::DeviceEngine::asked_rate);
  if (renderer->load(kelp::bench::read_module(KELP_MODULE_GDM)) != 0 || !renderer->start()) return nullptr;
  return renderer;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::string_view mode = argc > 2 ? argv[2] : "";
  if (seconds <= 0 || argc > 3 || (argc > 2 && mode != "card" && mode != "modern")) {
    std::fprintf(stderr, "usage: audio_floor SECONDS [card|modern]\n");
    return 2;
  }
  std::unique_ptr<kelp::SoundRenderer> renderer;
  if (!mode.empty()) {
    renderer = started_renderer(mode == "card" ? kelp::SoundMode::card : kelp::SoundMode::modern);
    if (!renderer) {
      std::fprintf(stderr, "audio_floor: the module %s does not play\n", KELP_MODULE_GDM);
      return 1;
    }
  }
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "audio_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_AudioSpec want = kelp::sdl_device_spec(kelp::DeviceEngine::asked_rate);
  want.callback = renderer ? &mix : &silence;
  want.userdata = renderer.get();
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
