// SPDX-License-Identifier: MIT
// The machine clock and everything that happens at its events: frames, ticks, keys,
// and holding machine time against the host's in real time.

#include "console/machine.h"

#include <algorithm>
#include <ctime>

#include "console/dos_clock.h"
#include "console/scope_exit.h"

namespace kelp {

namespace {

thread_local Machine* current_machine = nullptr;

int64_t host_time_of_day_ns() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto sub =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - std::chrono::system_clock::from_time_t(t)).count();
  return ((local.tm_hour * 60LL + local.tm_min) * 60LL + std::min(local.tm_sec, 59)) * 1'000'000'000LL +
         std::clamp<int64_t>(sub, 0, 999'999'999);
}

// What the shell left on the screen when the program was typed in.
void draw_shell_screen(TextScreen& screen) {
  const char* prompt = "C:\\KELP>kelp";
  for (int c = 0; prompt[c] != 0; ++c) screen.set_cell(1, c + 1, {static_cast<uint8_t>(prompt[c]), 0x07});
  screen.cursor().row = 1;
  screen.cursor().column = 0;
}

}  // namespace

Machine& machine() { return *current_machine; }

Machine::Machine(MachineConfig config)
    : clock_(config.clock),
      sink_(config.sink),
      start_of_day_ns_(config.start_of_day_ns >= 0 ? config.start_of_day_ns : host_time_of_day_ns()),
      realtime_slack_ns_(config.realtime_slack_ns),
      realtime_max_lag_ns_(config.realtime_max_lag_ns),
      host_(config.host_clock != nullptr ? config.host_clock : &steady_host_),
      script_(std::move(config.keys)),
      program_path_(config.program_path) {
  dos_.far_heap_free = config.free_far_bytes;
  std::stable_sort(script_.begin(), script_.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.at_ns < b.at_ns; });
  draw_shell_screen(screen_);
  ConsoleState& console = dos_.console;
  console.row = static_cast<uint8_t>(screen_.cursor().row + 1);
  console.column = static_cast<uint8_t>(screen_.cursor().column + 1);
  console.startup.cursor = screen_.cursor();
  console.startup.mode = screen_.mode();
  dos_.build_program_segment(config.program_path, std::move(config.environment));
}

Machine::~Machine() = default;

uint8_t Machine::peek(uint16_t segment, uint16_t offset) {
  advance(cost::memory_read_ns);
  return dos_.memory_at(segment, offset);
}

int Machine::run(const std::function<void()>& program) {
  Machine* previous = current_machine;
  current_machine = this;
  const ScopeExit restore([previous] { current_machine = previous; });
  host_start_ns_ = host_->now_ns();
  host_offset_ns_ = now_;
  next_frame_ns_ = vga::presentation_time(next_frame_);
  if (clock_ == ClockMode::real_time) {
    next_tick_event_ns_ = next_tick_ns();
    // The screen as the shell left it is there before the first frame boundary: shown at
    // once, the first picture waits neither for that boundary nor for the program's start.
    publish(0, now_);
  }
  schedule();
  if (now_ >= next_event_ns_) on_event();
  int code = 0;
  try {
    program();
  } catch (const ProgramExit& exit) {
    code = exit.code;
    // The display shows what the program left behind from its next frame on.
    if (next_frame_ns_ > now_) advance(next_frame_ns_ - now_);
  }
  // The end of the program is seen too: it comes no sooner than its time.
  if (clock_ == ClockMode::real_time) hold();
  return code;
}

void Machine::schedule() {
  next_event_ns_ = std::min(next_frame_ns_, next_tick_event_ns_);
  if (script_next_ < script_.size()) next_event_ns_ = std::min(next_event_ns_, script_[script_next_].at_ns);
}

void Machine::on_event() {
  if (input_pending_.exchange(false)) take_input();
  if (clock_ == ClockMode::real_time) {
    const bool tick_due = now_ >= next_tick_event_ns_;
    if (is_seen_moment(now_ >= next_frame_ns_, tick_due)) hold();
    if (tick_due && clock_ == ClockMode::real_time) next_tick_event_ns_ = next_tick_ns();
  }
  while (script_next_ < script_.size() && script_[script_next_].at_ns <= now_) deliver(script_[script_next_++].press);
  if (now_ >= next_frame_ns_) publish_frames();
  schedule();
}

bool Machine::is_seen_moment(bool frame_due, bool tick_due) {
  if (script_next_ < script_.size() && script_[script_next_].at_ns <= now_) return true;  // a key goes down
  // Reading the clock shows nothing by itself: what the program makes of a tick is seen in
  // a frame, a sound or a key it takes, each a moment of its own. Only while it watches the
  // keyboard may a tick decide what it does with a key.
  if (tick_due && keyboard_watched_) return true;
  // Keys from the presenter need no moment of their own: they cut the sleep short.
  return frame_due && frame_would_differ();
}

bool Machine::frame_would_differ() {
  if (sink_ == nullptr) return false;
  capture(candidate_, vga::frames_presented_by(now_) - 1, now_);
  return sink_->differs(candidate_);
}

uint64_t Machine::host_machine_ns() { return host_offset_ns_ + (host_->now_ns() - host_start_ns_); }

void Machine::hold() {
  keyboard_watched_ = false;
  catch_up_with_host();
}

void Machine::start_watching_keyboard() {
  keyboard_watched_ = true;
  // After a stretch run ahead unseen, a key that came meanwhile is in before the look.
  catch_up_with_host();
}

void Machine::catch_up_with_host() {
  while (clock_ == ClockMode::real_time) {
    const uint64_t host = host_machine_ns();
    if (host > now_ + realtime_max_lag_ns_) {
      // The process was stopped: the machine jumps ahead; the frames in between are lost.
      now_ = host;
      next_frame_ = std::max(next_frame_, vga::frames_presented_by(now_) - 1);
      return;
    }
    if (now_ <= host + realtime_slack_ns_) return;
    host_->sleep_until(host_start_ns_ + (now_ - host_offset_ns_));
    // Woken early by a key or a quit: taken in at once; a quit ends the holding.
    if (input_pending_.exchange(false)) take_input();
  }
}

void Machine::take_input() {
  std::vector<KeyPress> presses;
  {
    std::lock_guard lock(input_mutex_);
    presses.swap(incoming_);
  }
  for (const KeyPress& p : presses) deliver(p);
  if (paused_.load() && clock_ == ClockMode::real_time) wait_while_paused();
  if (quit_requested_.load() && !quit_taken_) {
    quit_taken_ = true;
    clock_ = ClockMode::free_running;
    next_tick_event_ns_ = UINT64_MAX;
    sink_ = nullptr;
    deliver(KeyPress::with_entry(0x1B, 0x01));  // Esc
  }
}

void Machine::deliver(const KeyPress& press) {
  ++keys_down_;
  if (press.entry) keyboard_.push(*press.entry);  // a full buffer drops it, as the BIOS does
}

void Machine::post_key(KeyPress press) {
  {
    std::lock_guard lock(input_mutex_);
    incoming_.push_back(press);
  }
  input_pending_.store(true);
  host_->wake();
}

void Machine::set_paused(bool paused) {
  paused_.store(paused);
  input_pending_.store(true);
  host_->wake();
}

void Machine::wait_while_paused() {
  const uint64_t from = host_->now_ns();
  while (paused_.load() && !quit_requested_.load()) host_->sleep_until(host_->now_ns() + 1'000'000'000);
  // The host's clock went on; the machine's stood still: it goes on from where it stopped.
  host_start_ns_ += host_->now_ns() - from;
}

void Machine::request_quit() {
  quit_requested_.store(true);
  input_pending_.store(true);
  host_->wake();
}

void Machine::publish_frames() {
  const uint64_t latest = vga::frames_presented_by(now_) - 1;
  // Every frame carries its own time, when its bottom line was drawn: what the display held
  // then, since the access that crossed it takes effect once its time has passed. One long
  // access (a mode set) may cross several boundaries, each a frame of its own; a jump after
  // a stop has already dropped the frames in between instead of replaying them.
  for (; next_frame_ <= latest; ++next_frame_) publish(next_frame_, vga::presentation_time(next_frame_));
  next_frame_ns_ = vga::presentation_time(next_frame_);
}

void Machine::publish(uint64_t number, uint64_t at_ns) {
  if (sink_ == nullptr) return;
  capture(frame_, number, at_ns);
  sink_->on_frame(frame_);
}

void Machine::capture(Frame& frame, uint64_t number, uint64_t at_ns) const {
  frame.number = number;
  frame.machine_ns = at_ns;
  std::copy_n(screen_.page0(), text_page_bytes, frame.text.begin());
  frame.dac = screen_.dac().entries();
  frame.mode = screen_.mode();
  frame.blink_visible = (number / 16) % 2 == 0;
  frame.blink_enabled = screen_.attributes().blink_enabled();
  frame.font = screen_.font();
  frame.cursor = screen_.cursor();
}

uint8_t Machine::port_in(uint16_t port) {
  advance(cost::port_access_ns);
  uint8_t value = 0xFF;
  switch (port) {
    case vga::input_status_1:
      if (now_ >= status_valid_until_) {
        const vga::StatusReading r = vga::status_at(now_);
        status_ = r.status;
        status_valid_until_ = r.valid_until_ns;
      }
      value = status_;
      screen_.attributes().reset_flip_flop();
      break;
    case vga::dac_data:
      value = screen_.dac().read_data();
      break;
    default:
      break;
  }
  if (trace_ != nullptr) trace_->push_back({false, port, value, now_});
  return value;
}

uint8_t Machine::poll_port_until(uint16_t port, uint8_t mask, uint8_t want) {
  constexpr uint64_t c = cost::port_access_ns;
  while (true) {
    if (port == vga::input_status_1 && trace_ == nullptr && !input_pending_.load(std::memory_order_relaxed)) {
      const uint64_t first_read = now_ + c;
      const uint64_t match = vga::next_status_match(first_read, mask, want);
      // Reads before the match fail, and so do those before the next event: skip them.
      const uint64_t limit = std::min(match, next_event_ns_);
      if (limit > first_read) now_ += ((limit - first_read - 1) / c + 1) * c;
    }
    const uint8_t value = port_in(port);
    if ((value & mask) == want) return value;
  }
}

void Machine::port_out(uint16_t port, uint8_t value) {
  advance(cost::port_access_ns);
  switch (port) {
    case vga::dac_read_index:
      screen_.dac().write_read_index(value);
      break;
    case vga::dac_write_index:
      screen_.dac().write_write_index(value);
      break;
    case vga::dac_data:
      screen_.dac().write_data(value);
      break;
    case vga::attribute_controller:
      screen_.attributes().write(value);
      break;
    default:
      break;
  }
  if (trace_ != nullptr) trace_->push_back({true, port, value, now_});
}

void Machine::store_text_cell(uint16_t segment, uint16_t offset, uint8_t character, uint8_t attribute) {
  advance(cost::text_cell_store_ns);
  screen_.store(segment, offset, character);
  screen_.store(segment, static_cast<uint16_t>(offset + 1), attribute);
}

uint64_t Machine::timer_ticks() const {
  if (now_ >= ticks_until_ns_) {
    const auto start = static_cast<uint64_t>(start_of_day_ns_);
    ticks_ = dos_clock::absolute_ticks(start + now_);
    ticks_until_ns_ = dos_clock::tick_time(ticks_ + 1) - start;
  }
  return ticks_;
}

uint64_t Machine::next_tick_ns() const {
  timer_ticks();
  return ticks_until_ns_;
}

uint64_t Machine::ticks_since_midnight() const { return timer_ticks() % dos_clock::ticks_per_day; }

}  // namespace kelp
