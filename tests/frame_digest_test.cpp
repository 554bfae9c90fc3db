// SPDX-License-Identifier: MIT
// Proof that a change of structure changed nothing a person or a port could see: the whole
// show, free running with one scripted key, digested frame by frame and access by access,
// against digests taken from a run of the program as it stood before.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine_spy.h"
#include "tests/show_run.h"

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

// Digests every frame as it is published, and every port access made since the one before;
// the trace is emptied as it goes, so a whole show's polling fits in memory.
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
    drain();
    // Every boundary crossed is a frame of its own, numbered in turn, timed within its period.
    if (f.number != count || f.machine_ns < vga::presentation_time(f.number) ||
        f.machine_ns >= vga::presentation_time(f.number + 1))
      ++out_of_step;
    ++count;
  }
  void drain() {
    for (const PortAccess& a : trace_) {
      ports.value(a.write);
      ports.value(a.port);
      ports.value(a.value);
      ports.value(a.at_ns);
    }
    accesses += trace_.size();
    trace_.clear();
  }
  Digest frames, ports;
  uint64_t count = 0, accesses = 0, out_of_step = 0;

 private:
  std::vector<PortAccess>& trace_;
};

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
  sink.drain();

  Digest engine_calls;
  for (const std::string& call : engine.calls) {
    const std::string name = call.substr(0, call.find(' '));  // what the show asked, not how it was logged
    engine_calls.bytes(name.data(), name.size());
  }
  for (int16_t v : engine.volumes) engine_calls.value(v);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(machine.now_ns(), 20287624462ull);
  EXPECT_EQ(sink.count, 1422ull);
  EXPECT_EQ(sink.out_of_step, 0u);
  EXPECT_EQ(sink.count, vga::frames_presented_by(machine.now_ns()));
  EXPECT_EQ(sink.accesses, 4852487ull);
  EXPECT_EQ(sink.frames.get(), 14966394460704239106ull);
  EXPECT_EQ(sink.ports.get(), 4110203706060291854ull);
  EXPECT_EQ(engine_calls.get(), 13200312255759109669ull);
}

}  // namespace
}  // namespace kelp
