// SPDX-License-Identifier: MIT
// What a paste of an unfinished escape sequence costs the terminal's key reader, read as
// the terminal hands it over, 256 bytes at a time.

#include <benchmark/benchmark.h>

#include <string>

#include "present/terminal_keys.h"

namespace kelp {
namespace {

void BM_UnfinishedSequencePaste(benchmark::State& state) {
  std::string paste = "\x1b[";
  while (paste.size() < static_cast<size_t>(state.range(0))) paste += "1;";
  for (auto _ : state) {
    TerminalKeyParser parser;
    size_t keys = 0;
    for (size_t at = 0; at < paste.size(); at += 256) keys += parser.feed(paste.substr(at, 256)).size();
    keys += parser.feed("x").size();
    benchmark::DoNotOptimize(keys);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnfinishedSequencePaste)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelp
