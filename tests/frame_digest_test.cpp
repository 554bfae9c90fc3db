// SPDX-License-Identifier: MIT
// Proof that a change of structure changed nothing a person or a port could see: the whole
// show, free running with one scripted key, digested frame by frame and access by access,
// against a log of a run of the program as it stood before (tests/golden/show_frames.log),
// one line a frame, so that a failure names the first frame that differs.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/published_file.h"
#include "tests/support/engine_spy.h"
#include "tests/support/show_run.h"

namespace kelp {
namespace {

// FNV-1a, 64 bits: small, stable, and sensitive to every byte and its order.
class Digest {
 public:
  void bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
      h_ ^= p[i];
      h_ *= 0x100000001B3ull;
    }
  }
  template <typename T>
  void value(T v) {
    bytes(&v, sizeof v);
  }
  uint64_t get() const { return h_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

// Each frame's line: its number and time, its mode, blink phase and cursor, a digest of its
// text and of its DAC, and the count and digest of the port accesses made since the frame
// before. The whole run's digests fold in the same bytes in the same order.
class DigestingSink final : public FrameSink {
 public:
  explicit DigestingSink(std::vector<PortAccess>& trace) : trace_(trace) {}
  void on_frame(const Frame& f) override {
    frames.value(f.number);
    frames.value(f.machine_ns);
    frames.bytes(f.text.data(), f.text.size());
    for (const DacColor& c : f.dac) frames.bytes(&c, sizeof c);
    frames.value(f.mode);
    frames.value(f.blink_visible);
    for (uint8_t v : {f.cursor.row, f.cursor.column, f.cursor.start_line, f.cursor.end_line}) frames.value(v);
    frames.value(f.cursor.hidden);
    Digest text, dac;
    text.bytes(f.text.data(), f.text.size());
    for (const DacColor& c : f.dac) dac.bytes(&c, sizeof c);
    const auto [accesses_now, ports_now] = drain();
    char line[256];
    std::snprintf(line, sizeof line,
                  "frame %" PRIu64 " at %" PRId64 " ns: mode %u, blink %s, cursor %u,%u lines %u-%u%s, text %016" PRIx64
                  ", dac %016" PRIx64 ", %zu port accesses %016" PRIx64,
                  static_cast<uint64_t>(f.number), static_cast<int64_t>(f.machine_ns), unsigned{f.mode},
                  f.blink_visible ? "on" : "off", unsigned{f.cursor.row}, unsigned{f.cursor.column},
                  unsigned{f.cursor.start_line}, unsigned{f.cursor.end_line}, f.cursor.hidden ? " hidden" : "",
                  text.get(), dac.get(), accesses_now, ports_now);
    log.emplace_back(line);
    // Every boundary crossed is a frame of its own, numbered in turn, timed within its period.
    if (f.number != count || f.machine_ns < vga::presentation_time(f.number) ||
        f.machine_ns >= vga::presentation_time(f.number + 1))
      ++out_of_step;
    ++count;
  }
  // The accesses since the last call: their count and digest, also folded into `ports`.
  std::pair<size_t, uint64_t> drain() {
    Digest since;
    for (const PortAccess& a : trace_) {
      for (Digest* d : {&ports, &since}) {
        d->value(a.write);
        d->value(a.port);
        d->value(a.value);
        d->value(a.at_ns);
      }
    }
    const size_t n = trace_.size();
    accesses += n;
    trace_.clear();
    return {n, since.get()};
  }
  Digest frames, ports;
  std::vector<std::string> log;
  uint64_t count = 0, accesses = 0, out_of_step = 0;

 private:
  std::vector<PortAccess>& trace_;
};

const std::string golden_path = std::string(KELP_SOURCE_DIR) + "/tests/golden/show_frames.log";

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first line that differs, both ways, or empty when the logs are the same.
std::string first_difference(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
    const std::string w = i < want.size() ? want[i] : "(no line)", g = i < got.size() ? got[i] : "(no line)";
    if (w != g) {
      std::ostringstream out;
      out << "line " << i + 1 << " of " << golden_path << " differs first:\n  want " << w << "\n  got  " << g;
      return out.str();
    }
  }
  return "";
}

TEST(FrameDigest, WholeShowWithAKeyAfterFifteenSecondsIsUnchanged) {
  std::vector<PortAccess> trace;
  DigestingSink sink(trace);
  MachineConfig config = test::free_config();
  config.sink = &sink;
  config.keys = {{15'000'000'000ull, KeyPress::with_entry(' ', 0x39)}};
  Machine machine(std::move(config));
  machine.trace_ports(&trace);
  test::EngineSpy engine;
  const int code = run_program(machine, engine);
  const auto [accesses_after, ports_after] = sink.drain();

  Digest engine_calls;
  for (const std::string& call : engine.calls) {
    const std::string name = call.substr(0, call.find(' '));  // what the show asked, not how it was logged
    engine_calls.bytes(name.data(), name.size());
  }
  for (int16_t v : engine.volumes) engine_calls.value(v);

  EXPECT_EQ(sink.out_of_step, 0u);
  EXPECT_EQ(sink.count, vga::frames_presented_by(machine.now_ns()));
  std::vector<std::string> got = std::move(sink.log);
  char line[256];
  std::snprintf(line, sizeof line, "end at %" PRId64 " ns, exit code %d, %zu port accesses %016" PRIx64,
                static_cast<int64_t>(machine.now_ns()), code, accesses_after, ports_after);
  got.emplace_back(line);
  std::snprintf(line, sizeof line, "engine calls %016" PRIx64, engine_calls.get());
  got.emplace_back(line);
  std::snprintf(line, sizeof line,
                "whole run: %" PRIu64 " frames %016" PRIx64 ", %" PRIu64 " port accesses %016" PRIx64, sink.count,
                sink.frames.get(), sink.accesses, sink.ports.get());
  got.emplace_back(line);

  // After a change made on purpose that changes what is seen, the log is written anew and
  // the change shows in its diff.
  if (const char* update = std::getenv("KELP_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    std::string text;
    for (const std::string& l : got) text += l + '\n';
    files::write_file_whole(golden_path, text);
  }
  const std::vector<std::string> want = read_lines(golden_path);
  ASSERT_FALSE(want.empty()) << "cannot read " << golden_path;
  const std::string difference = first_difference(want, got);
  EXPECT_TRUE(difference.empty()) << difference
                                  << "\n(KELP_UPDATE_GOLDEN=1 writes the log anew after a change made on purpose)";
}

}  // namespace
}  // namespace kelp
