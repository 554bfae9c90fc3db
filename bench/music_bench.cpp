// The music's cost on the host: mixing one second of the module, and the latency of
// the audio device as SDL reports it.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<char> module_bytes() {
  std::ifstream in(KELP_MODULE_GDM, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
}

// One second of 44.1 kHz stereo mixed per iteration: its time over one second is the
// share of a core that mixing takes in real time.
void BM_MixOneSecond(benchmark::State& state) {
  const auto m = module_bytes();
  xmp_context c = xmp_create_context();
  xmp_load_module_from_memory(c, m.data(), static_cast<long>(m.size()));
  xmp_start_player(c, 44'100, 0);
  std::vector<int16_t> buffer(2 * 1024);
  for (auto _ : state) {
    for (int i = 0; i < 44'100 / 1024 + 1; ++i)
      xmp_play_buffer(c, buffer.data(), static_cast<int>(buffer.size() * sizeof(int16_t)), 0);
  }
  xmp_end_player(c);
  xmp_release_module(c);
  xmp_free_context(c);
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMillisecond);

// The device as the engine opens it: one callback's worth of frames is the latency.
void BM_AudioDeviceLatency(benchmark::State& state) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  for (auto _ : state) {
  }
  SDL_Init(SDL_INIT_AUDIO);
  SDL_AudioSpec want{}, have{};
  want.freq = 44'100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = [](void*, Uint8* s, int n) { std::memset(s, 0, static_cast<size_t>(n)); };
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  state.counters["buffer_ms"] = dev ? 1000.0 * have.samples / have.freq : -1;
  if (dev) SDL_CloseAudioDevice(dev);
  SDL_Quit();
}
BENCHMARK(BM_AudioDeviceLatency)->Iterations(1);

}  // namespace
