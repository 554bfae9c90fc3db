#include "console/machine.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include "console/dos_clock.h"

namespace kelp {

namespace {

thread_local Machine* current_machine = nullptr;

// Real time: how often machine time is held against the host's clock.
constexpr uint64_t sync_interval_ns = 4'000'000;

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
      script_(std::move(config.keys)) {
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
  host_start_ = std::chrono::steady_clock::now();
  host_offset_ns_ = now_;
  next_frame_ns_ = vga::presentation_time(next_frame_);
  if (clock_ == ClockMode::real_time) next_sync_ns_ = now_ + sync_interval_ns;
  schedule();
  if (now_ >= next_event_ns_) on_event();
  int code = 0;
  try {
    program();
  } catch (const ProgramExit& exit) {
    code = exit.code;
    // The display shows what the program left behind from its next frame on.
    if (next_frame_ns_ > now_) advance(next_frame_ns_ - now_);
  } catch (...) {
    current_machine = previous;
    throw;
  }
  current_machine = previous;
  return code;
}

void Machine::schedule() {
  next_event_ns_ = std::min(next_frame_ns_, next_sync_ns_);
  if (script_next_ < script_.size()) next_event_ns_ = std::min(next_event_ns_, script_[script_next_].at_ns);
}

void Machine::on_event() {
  if (input_pending_.exchange(false)) take_input();
  while (script_next_ < script_.size() && script_[script_next_].at_ns <= now_) deliver(script_[script_next_++].press);
  if (clock_ == ClockMode::real_time && now_ >= next_sync_ns_) sync_with_host();
  if (now_ >= next_frame_ns_) publish_frames();
  schedule();
}

void Machine::take_input() {
  std::vector<KeyPress> presses;
  {
    std::lock_guard lock(input_mutex_);
    presses.swap(incoming_);
  }
  for (const KeyPress& p : presses) deliver(p);
  if (quit_requested_.load() && !quit_taken_) {
    quit_taken_ = true;
    clock_ = ClockMode::free_running;
    next_sync_ns_ = UINT64_MAX;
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
}

void Machine::request_quit() {
  quit_requested_.store(true);
  input_pending_.store(true);
}

void Machine::sync_with_host() {
  const auto host_elapsed = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - host_start_).count());
  const uint64_t host_now = host_offset_ns_ + host_elapsed;
  if (now_ > host_now + realtime_slack_ns_) {
    // Ahead: let the host catch up instead of spinning through the poll loop.
    std::this_thread::sleep_for(std::chrono::nanoseconds(now_ - host_now));
  } else if (host_now > now_ + realtime_max_lag_ns_) {
    // The process was stopped: the machine jumps ahead; the frames in between are lost.
    now_ = host_now;
  }
  next_sync_ns_ = now_ + sync_interval_ns;
}

void Machine::publish_frames() {
  const uint64_t latest = vga::frames_presented_by(now_) - 1;
  // Free running, one long access (a mode set) may cross several boundaries: each is a
  // frame of its own, at its own time, showing what the display held then. In real time a
  // jump after a stop drops the frames in between instead of replaying them.
  if (clock_ == ClockMode::free_running)
    for (; next_frame_ < latest; ++next_frame_) publish(next_frame_, vga::presentation_time(next_frame_));
  publish(latest, latest == next_frame_ ? now_ : vga::presentation_time(latest));
  next_frame_ = latest + 1;
  next_frame_ns_ = vga::presentation_time(next_frame_);
}

void Machine::publish(uint64_t number, uint64_t at_ns) {
  if (sink_ == nullptr) return;
  frame_.number = number;
  frame_.machine_ns = at_ns;
  std::copy_n(screen_.page0(), text_page_bytes, frame_.text.begin());
  frame_.dac = screen_.dac().entries();
  frame_.mode = screen_.mode();
  frame_.blink_visible = (number / 16) % 2 == 0;
  frame_.cursor = screen_.cursor();
  sink_->on_frame(frame_);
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
