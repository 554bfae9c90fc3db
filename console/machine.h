// SPDX-License-Identifier: MIT
#pragma once
// The emulated PC: one machine clock that every access advances, the display, the
// keyboard, the timer and the runtime's state. Exactly one thread (the show's) calls
// into it; presenters reach it only through its MachineDoor.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "console/dos_state.h"
#include "console/frame.h"
#include "console/host_clock.h"
#include "console/keyboard.h"
#include "console/machine_costs.h"
#include "console/machine_door.h"
#include "console/text_screen.h"
#include "console/vga_timing.h"

namespace kelp {

enum class ClockMode { free_running, real_time };

struct ScriptedKey {
  uint64_t at_ns;
  KeyPress press;
};

struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;
  uint64_t at_ns;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

struct MachineConfig {
  ClockMode clock = ClockMode::free_running;
  // Time of day at machine time 0, in ns since local midnight; negative: the host's.
  int64_t start_of_day_ns = -1;
  FrameSink* sink = nullptr;
  std::vector<ScriptedKey> keys;     // in any order
  std::string program_path;          // what the environment block names as the program
  std::vector<uint8_t> environment;  // a whole environment block instead, when not empty
  int32_t free_far_bytes = 420'000;
  // Real time: the host's clock (nullptr: the steady clock); how far machine time may be
  // ahead of the host at a moment that is seen without sleeping, and how far it may fall
  // behind before it jumps forward instead of hurrying.
  HostClock* host_clock = nullptr;
  uint64_t realtime_slack_ns = 500'000;
  uint64_t realtime_max_lag_ns = 250'000'000;
};

// Thrown by program_end through the show's frames; caught only by Machine::run.
struct ProgramExit {
  int code;
};

class Machine final : public MachineDoor {
 public:
  explicit Machine(MachineConfig config = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine() override;

  // Runs the program on the calling thread with this machine current; returns its exit code.
  int run(const std::function<void()>& program);
  // The host file the program was loaded from, as the configuration named it.
  const std::string& program_path() const { return program_path_; }

  // --- clock -------------------------------------------------------------------
  uint64_t now_ns() const { return now_; }
  void advance(uint64_t ns) {
    now_ += ns;
    if (now_ >= next_event_ns_ || input_pending_.load(std::memory_order_relaxed)) on_event();
  }
  ClockMode clock_mode() const { return clock_; }

  // --- ports and memory ---------------------------------------------------------
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);
  // Reads `port` until (value & mask) == want and returns the last value: a loop of
  // reads, each costing a read, exactly as the written-out loop; reads that cannot
  // succeed are counted rather than made one by one.
  uint8_t poll_port_until(uint16_t port, uint8_t mask, uint8_t want);
  void store_text_cell(uint16_t segment, uint16_t offset, uint8_t character, uint8_t attribute);
  void trace_ports(std::vector<PortAccess>* trace) { trace_ = trace; }

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

  // --- keyboard and timer ---------------------------------------------------------
  void post_key(KeyPress press) override;
  void request_quit() override;
  bool quit_requested() const override { return quit_requested_.load(); }
  void set_paused(bool paused) override;
  KeyboardBuffer& keyboard() { return keyboard_; }
  uint64_t keys_gone_down() const { return keys_down_; }
  // The program is about to look at the keyboard: in real time, from here until the machine
  // next sleeps, each timer tick is a moment seen, as a key taken in at it may change what
  // the program does; and the look waits until the host has caught up with the machine.
  void watch_keyboard() {
    if (!keyboard_watched_) start_watching_keyboard();
  }
  // Real time: before something heard (the music engine's calls), the host catches up.
  void catch_up_with_host();
  uint64_t ticks_since_midnight() const;  // the BIOS tick count
  uint64_t timer_ticks() const;           // ticks since an arbitrary origin, monotonic
  uint64_t next_tick_ns() const;          // machine time of the next tick

  // --- the DOS side -------------------------------------------------------------
  DosState& dos() { return dos_; }
  const DosState& dos() const { return dos_; }
  uint8_t peek(uint16_t segment, uint16_t offset);  // conventional memory: PSP, environment

 private:
  void on_event();
  void take_input();
  void wait_while_paused();
  void deliver(const KeyPress& press);
  // Real time: between these moments the machine runs as fast as it can; at them it
  // sleeps until the host has caught up, as nothing before them can be seen.
  bool is_seen_moment(bool frame_due, bool tick_due);
  bool frame_would_differ();
  void hold();
  void start_watching_keyboard();
  uint64_t host_machine_ns();
  void publish_frames();
  void publish(uint64_t number, uint64_t at_ns);
  void capture(Frame& frame, uint64_t number, uint64_t at_ns) const;
  void schedule();

  TextScreen screen_;
  uint64_t now_ = 0;
  uint64_t next_event_ns_ = 0;
  ClockMode clock_;
  FrameSink* sink_;
  int64_t start_of_day_ns_;
  uint64_t realtime_slack_ns_, realtime_max_lag_ns_;

  uint64_t next_frame_ = 0;  // number of the next frame boundary to cross
  uint64_t next_frame_ns_ = 0;
  Frame frame_;

  uint8_t status_ = 0;
  uint64_t status_valid_until_ = 0;
  // The clock is read in tight loops; the tick count changes 18.2 times a second, and
  // machine time only moves forward, so the count holds until the next tick.
  mutable uint64_t ticks_ = 0;
  mutable uint64_t ticks_until_ns_ = 0;

  SteadyHostClock steady_host_;
  HostClock* host_;
  uint64_t host_start_ns_ = 0;
  uint64_t host_offset_ns_ = 0;  // machine time at host_start_ns_
  uint64_t next_tick_event_ns_ = UINT64_MAX;
  // Whether the program looked at the keyboard since the machine last held to the host:
  // then a key taken in at the next tick may change what it does.
  bool keyboard_watched_ = false;
  Frame candidate_;

  std::vector<ScriptedKey> script_;
  std::string program_path_;
  size_t script_next_ = 0;
  std::mutex input_mutex_;
  std::vector<KeyPress> incoming_;
  std::atomic<bool> input_pending_{false};
  std::atomic<bool> quit_requested_{false};
  std::atomic<bool> paused_{false};
  bool quit_taken_ = false;
  KeyboardBuffer keyboard_;
  uint64_t keys_down_ = 0;

  std::vector<PortAccess>* trace_ = nullptr;

  DosState dos_;
};

// The machine of the running program (set by Machine::run on its thread).
Machine& machine();

}  // namespace kelp
