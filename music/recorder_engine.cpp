// SPDX-License-Identifier: MIT
// Sample-exact sound for recordings: before any change the show makes, the track is
// rendered up to the sample of the change's machine time, so the change lands there.

#include "music/recorder_engine.h"

#include <algorithm>

#include "music/module_reader.h"

namespace kelp {

namespace {

__extension__ typedef unsigned __int128 u128;

uint64_t sample_at(uint64_t ns) {
  return static_cast<uint64_t>(static_cast<u128>(ns) * RecorderEngine::rate / 1'000'000'000u);
}

}  // namespace

RecorderEngine::RecorderEngine(SoundMode mode, bool render_sound, std::function<uint64_t()> now_ns)
    : mode_(mode), render_sound_(render_sound), now_ns_(std::move(now_ns)) {}

RecorderEngine::~RecorderEngine() = default;

DriverLoad RecorderEngine::load_driver(const std::string& file_name, int32_t offset, DriverSettings asked) {
  if (driver_loaded_) return {0, found_};
  if (const int16_t status = read_driver_block(file_name, offset); status != 0) return {status, asked};
  renderer_ = std::make_unique<SoundRenderer>(mode_, rate);
  if (!renderer_->ready()) {
    renderer_.reset();
    return {engine_status::no_buffer_memory, asked};
  }
  renderer_->set_volume(volume_);
  found_ = detected_card(asked);
  driver_loaded_ = true;
  return {0, found_};
}

ModuleLoad RecorderEngine::load_module(int16_t handle, int32_t offset) {
  if (!driver_loaded_) return {engine_status::no_card};
  if (module_loaded_) unload_module();
  ModuleLoad result = read_module(handle, offset, module_bytes_);
  if (result.status != 0) return result;
  result.status = player_load_status(renderer_->load(module_bytes_));
  module_loaded_ = result.status == 0;
  return result;
}

int32_t RecorderEngine::start_output(int16_t, int16_t) { return driver_loaded_ ? rate : 0; }

void RecorderEngine::start_music() {
  render_until(now_ns_());
  if (module_loaded_ && renderer_->start()) music_started_ = true;
}

int16_t RecorderEngine::set_volume(int16_t volume) {
  if (volume == 255) return static_cast<int16_t>(volume_);
  render_until(now_ns_());
  volume_ = std::clamp<int>(volume, 0, 64);
  if (renderer_) renderer_->set_volume(volume_);
  return static_cast<int16_t>(volume_);
}

void RecorderEngine::stop_music() {
  render_until(now_ns_());
  if (renderer_) renderer_->stop();
}

void RecorderEngine::stop_output() { render_until(now_ns_()); }

void RecorderEngine::unload_module() {
  if (!module_loaded_) return;
  render_until(now_ns_());
  renderer_->release();
  module_loaded_ = false;
  module_bytes_.clear();
}

void RecorderEngine::free_driver() {
  unload_module();
  render_until(now_ns_());
  renderer_.reset();
  driver_loaded_ = false;
}

void RecorderEngine::render_until(uint64_t ns) {
  const uint64_t target = sample_at(ns);
  if (target <= rendered_) return;
  const size_t count = static_cast<size_t>(target - rendered_);
  rendered_ = target;
  if (!render_sound_) return;
  const size_t at = pending_.size();
  pending_.resize(at + 2 * count);
  if (renderer_) {
    renderer_->render(pending_.data() + at, count);
  } else {
    std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(at), pending_.end(), int16_t{0});
  }
}

void RecorderEngine::take_samples(std::vector<int16_t>& out) {
  out.swap(pending_);
  pending_.clear();
}

}  // namespace kelp
