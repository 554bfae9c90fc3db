// SPDX-License-Identifier: MIT
// The page's sound card: the SDL audio calls of the music engine over the page's Web Audio
// output, which pulls the mix through kelp_audio_fill between the show's sleeps.

#include <emscripten.h>

#include <cstring>
#include <vector>

#include "web/sdl/SDL.h"

namespace {

struct Device {
  SDL_AudioSpec spec{};
  bool open = false;
  bool paused = true;
  std::vector<int16_t> mix;
};
Device device;
constexpr SDL_AudioDeviceID the_device = 1;

// clang-format off
EM_JS(int, page_audio_rate, (), { return Module.kelpAudio ? Module.kelpAudio.rate() : 0; });
EM_JS(void, page_audio_running, (int on), { if (Module.kelpAudio) Module.kelpAudio.running(on !== 0); });
// clang-format on

}  // namespace

int SDL_InitSubSystem(Uint32) { return page_audio_rate() > 0 ? 0 : -1; }

void SDL_QuitSubSystem(Uint32) {}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int iscapture, const SDL_AudioSpec* want, SDL_AudioSpec* obtained,
                                      int) {
  const int rate = page_audio_rate();
  if (device.open || iscapture != 0 || rate <= 0 || want->format != AUDIO_S16SYS || want->channels != 2) return 0;
  device.spec = *want;
  device.spec.freq = rate;
  device.open = true;
  device.paused = true;
  *obtained = device.spec;
  return the_device;
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID id) {
  if (id != the_device || !device.open) return;
  SDL_PauseAudioDevice(id, 1);
  device.open = false;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID id, int pause_on) {
  if (id != the_device || !device.open) return;
  device.paused = pause_on != 0;
  page_audio_running(device.paused ? 0 : 1);
}

// The next `frames` stereo frames of 16-bit samples, or null while no device plays.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* kelp_audio_fill(int frames) {
  if (!device.open || device.paused || frames <= 0) return nullptr;
  device.mix.resize(static_cast<size_t>(frames) * 2);
  const int bytes = frames * 2 * static_cast<int>(sizeof(int16_t));
  std::memset(device.mix.data(), 0, static_cast<size_t>(bytes));
  device.spec.callback(device.spec.userdata, reinterpret_cast<Uint8*>(device.mix.data()), bytes);
  return device.mix.data();
}
