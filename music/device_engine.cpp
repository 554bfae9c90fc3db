// SPDX-License-Identifier: MIT
// The live engine's side of the device: it stays paused until the show starts the output,
// and while the listener holds it.

#include "music/device_engine.h"

namespace kelp {

int DeviceEngine::open_output() {
  std::lock_guard lock(device_state_);
  const int rate = device_.open(asked_rate, [this](int16_t* stereo, size_t frames) { pull(stereo, frames); });
  open_ = rate > 0;
  return rate;
}

void DeviceEngine::close_output() {
  std::lock_guard lock(device_state_);
  device_.close();
  open_ = false;
  output_started_ = false;
}

int32_t DeviceEngine::start_output(int16_t /*channels*/, int16_t /*boost*/) {
  if (!driver_loaded()) return 0;
  std::lock_guard lock(device_state_);
  if (!output_started_) {
    output_started_ = true;
    device_.pause(held_);  // silence until the music starts
  }
  return rate();
}

void DeviceEngine::stop_output() {
  std::lock_guard lock(device_state_);
  if (!output_started_) return;
  device_.pause(true);
  output_started_ = false;
}

void DeviceEngine::hold_output(bool held) {
  std::lock_guard lock(device_state_);
  held_ = held;
  if (open_ && output_started_) device_.pause(held);
}

void DeviceEngine::pull(int16_t* stereo, size_t frames) {
  // The device is locked here: the show's thread reaches the renderer only under its lock.
  renderer()->render(stereo, frames);
  gain_.apply(stereo, frames * 2);
}

}  // namespace kelp
