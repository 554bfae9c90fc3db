// SPDX-License-Identifier: MIT
// The music's cost on the host: mixing one second of the module, and the latency of
// the audio device as SDL reports it.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/built_module.h"
#include "music/device_engine.h"
#include "music/sdl_audio_device.h"
#include "music/sound_renderer.h"

namespace {

// One second of 44.1 kHz stereo through the renderer per iteration, in the audio callback's
// blocks: its time over one second is the share of a core that mixing and filtering take.
void BM_MixOneSecond(benchmark::State& state) {
  const auto mode = static_cast<kelp::SoundMode>(state.range(0));
  state.SetLabel(mode == kelp::SoundMode::card ? "card" : "modern");
  kelp::SoundRenderer renderer(mode, 44'100);
  renderer.load(kelp::bench::read_module(KELP_MODULE_GDM));
  renderer.start();
  std::vector<int16_t> buffer(2 * 1024);
  for (auto _ : state) {
    for (int i = 0; i < 44'100 / 1024 + 1; ++i) renderer.render(buffer.data(), 1024);
  }
}
BENCHMARK(BM_MixOneSecond)
    ->Arg(static_cast<int>(kelp::SoundMode::card))
    ->Arg(static_cast<int>(kelp::SoundMode::modern))
    ->Unit(benchmark::kMillisecond);

// The device as the engine opens it: one callback's worth of frames is the latency.
void BM_AudioDeviceLatency(benchmark::State& state) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  for (auto _ : state) {
  }
  SDL_Init(SDL_INIT_AUDIO);
  SDL_AudioSpec want = kelp::sdl_device_spec(kelp::DeviceEngine::asked_rate), have{};
  want.callback = [](void*, Uint8* s, int n) { std::memset(s, 0, static_cast<size_t>(n)); };
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  state.counters["buffer_ms"] = dev ? 1000.0 * have.samples / have.freq : -1;
  if (dev) SDL_CloseAudioDevice(dev);
  SDL_Quit();
}
BENCHMARK(BM_AudioDeviceLatency)->Iterations(1);

}  // namespace
