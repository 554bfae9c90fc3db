// SPDX-License-Identifier: MIT
// Costs of the emulated machine on the host: status reads, a whole fade, a whole show,
// and the host CPU that real time spends while the show waits for a retrace.

#include <benchmark/benchmark.h>
#include <time.h>

#include "console/machine.h"
#include "console/pc_ports.h"
#include "console/vga_registers.h"
#include "music/music_engine.h"
#include "palette/palette.h"
#include "show/program.h"
#include "show/texts.h"

namespace kelp {
namespace {

MachineConfig free_running() {
  MachineConfig c;
  c.clock = ClockMode::free_running;
  c.start_of_day_ns = 10LL * 3600 * 1'000'000'000;
  return c;
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_StatusRegisterRead(benchmark::State& state) {
  Machine m(free_running());
  m.run([&] {
    for (auto _ : state) benchmark::DoNotOptimize(port_in(vga::input_status_1));
  });
  state.counters["machine_us_per_read"] = 1.0;
}
BENCHMARK(BM_StatusRegisterRead);

void BM_FullPaletteFadeFreeRunning(benchmark::State& state) {
  uint64_t machine_ns = 0;
  double host_s = 0;
  for (auto _ : state) {
    Machine m(free_running());
    m.run([&] {
      const uint64_t t0 = m.now_ns();
      const auto h0 = std::chrono::steady_clock::now();
      fade_out_palette(0);
      host_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - h0).count();
      machine_ns += m.now_ns() - t0;
    });
  }
  state.counters["machine_ms_per_fade"] =
      static_cast<double>(machine_ns) / 1e6 / static_cast<double>(state.iterations());
  state.counters["machine_over_host"] = static_cast<double>(machine_ns) / 1e9 / host_s;
}
BENCHMARK(BM_FullPaletteFadeFreeRunning)->Unit(benchmark::kMillisecond);

void BM_WholeShowKeyAtLineThree(benchmark::State& state) {
  double machine_s = 0;
  for (auto _ : state) {
    MachineConfig c = free_running();
    c.keys.push_back({6'500'000'000, KeyPress::with_entry(' ', 0x39)});  // while line 3 shows
    Machine m(std::move(c));
    NoCardEngine engine;
    run_program(m, engine);
    machine_s += static_cast<double>(m.now_ns()) / 1e9;
  }
  state.counters["machine_s_per_show"] = machine_s / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeShowKeyAtLineThree)->Unit(benchmark::kMillisecond);

// One machine second in real time, all of it inside retrace waits.
void BM_RealTimeRetraceWaitCpu(benchmark::State& state) {
  for (auto _ : state) {
    MachineConfig c = free_running();
    c.clock = ClockMode::real_time;
    Machine m(std::move(c));
    const double cpu0 = thread_cpu_seconds();
    m.run([&] {
      while (m.now_ns() < 1'000'000'000) wait_vertical_retrace(), port_in(vga::input_status_1);
    });
    state.counters["host_cpu_s_per_machine_s"] = thread_cpu_seconds() - cpu0;
  }
}
BENCHMARK(BM_RealTimeRetraceWaitCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelp

BENCHMARK_MAIN();
