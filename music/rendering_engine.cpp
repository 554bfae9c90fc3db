// SPDX-License-Identifier: MIT
// The driver and module loading both engines share, with the original's statuses.

#include "music/rendering_engine.h"

#include <algorithm>

#include "music/module_reader.h"

namespace kelp {

class RenderingEngine::Change {
 public:
  explicit Change(RenderingEngine& engine) : engine_(engine) { engine_.before_change(); }
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  ~Change() { engine_.after_change(); }

 private:
  RenderingEngine& engine_;
};

DriverLoad RenderingEngine::load_driver(const std::string& file_name, int32_t offset, DriverSettings asked) {
  if (driver_loaded()) return {0, found_};
  if (const int16_t status = read_driver_block(file_name, offset); status != 0) return {status, asked};
  const int rate = open_output();
  if (rate <= 0) return {engine_status::no_card, asked};
  auto renderer = std::make_unique<SoundRenderer>(mode_, rate);
  if (!renderer->ready()) {
    close_output();
    return {engine_status::no_buffer_memory, asked};
  }
  renderer->set_volume(volume_);
  {
    Change change(*this);
    renderer_ = std::move(renderer);
  }
  rate_ = rate;
  found_ = detected_card(asked);
  return {0, found_};
}

ModuleLoad RenderingEngine::load_module(int16_t handle, int32_t offset) {
  if (!driver_loaded()) return {engine_status::no_card};
  if (module_loaded_) unload_module();
  ModuleLoad result = read_module(handle, offset, module_bytes_);
  if (result.status != 0) return result;
  {
    Change change(*this);
    result.status = player_load_status(renderer_->load(module_bytes_));
  }
  module_loaded_ = result.status == 0;
  return result;
}

void RenderingEngine::start_music() {
  Change change(*this);
  if (module_loaded_ && renderer_->start()) music_started_ = true;
}

int16_t RenderingEngine::set_volume(int16_t volume) {
  if (volume == 255) return static_cast<int16_t>(volume_);
  Change change(*this);
  volume_ = std::clamp<int>(volume, 0, 64);
  if (renderer_) renderer_->set_volume(volume_);
  return static_cast<int16_t>(volume_);
}

void RenderingEngine::stop_music() {
  Change change(*this);
  if (renderer_) renderer_->stop();
}

void RenderingEngine::unload_module() {
  if (!module_loaded_) return;
  {
    Change change(*this);
    renderer_->release();
    module_loaded_ = false;
  }
  module_bytes_.clear();
}

void RenderingEngine::free_driver() {
  stop_output();
  unload_module();
  if (!driver_loaded()) return;
  close_output();
  renderer_.reset();
  rate_ = 0;
}

}  // namespace kelp
