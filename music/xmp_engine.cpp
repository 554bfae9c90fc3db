// SPDX-License-Identifier: MIT
// The live engine: reads the driver and module through the own file as the original
// did, and feeds an SDL audio device from the sound renderer.

#include "music/xmp_engine.h"

#include <algorithm>

#include "music/module_reader.h"

namespace kelp {

SDL_AudioSpec live_device_spec() {
  constexpr int rate = 44'100, frames = 1024;
  static_assert(frames * 1000 / rate < 30, "the device buffer stays under 30 ms, so the fade is heard in step");
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = frames;
  return want;
}

XmpEngine::~XmpEngine() { free_driver(); }

DriverLoad XmpEngine::load_driver(const std::string& file_name, int32_t offset, DriverSettings asked) {
  if (driver_loaded_) return {0, found_};
  if (const int16_t status = read_driver_block(file_name, offset); status != 0) return {status, asked};

  // The card: an audio device that SDL can open.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return {engine_status::no_card, asked};
  sdl_audio_ = true;
  SDL_AudioSpec want = live_device_spec();
  want.callback = &XmpEngine::callback;
  want.userdata = this;
  {
    std::lock_guard lock(device_state_);
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained_, 0);
  }
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_ = false;
    return {engine_status::no_card, asked};
  }
  renderer_ = std::make_unique<SoundRenderer>(mode_, obtained_.freq);
  renderer_->set_volume(volume_);
  if (!renderer_->ready()) {
    free_driver();
    return {engine_status::no_buffer_memory, asked};
  }
  found_ = detected_card(asked);
  driver_loaded_ = true;
  return {0, found_};
}

ModuleLoad XmpEngine::load_module(int16_t handle, int32_t offset) {
  if (!driver_loaded_) return {engine_status::no_card};
  if (module_loaded_) unload_module();
  ModuleLoad result = read_module(handle, offset, module_bytes_);
  if (result.status != 0) return result;
  SDL_LockAudioDevice(device_);
  result.status = player_load_status(renderer_->load(module_bytes_));
  SDL_UnlockAudioDevice(device_);
  module_loaded_ = result.status == 0;
  return result;
}

int32_t XmpEngine::start_output(int16_t /*channels*/, int16_t /*boost*/) {
  if (!driver_loaded_) return 0;
  std::lock_guard lock(device_state_);
  if (!output_started_) {
    output_started_ = true;
    SDL_PauseAudioDevice(device_, held_ ? 1 : 0);  // silence until the music starts
  }
  return obtained_.freq;
}

void XmpEngine::start_music() {
  if (!module_loaded_) return;
  SDL_LockAudioDevice(device_);
  renderer_->start();
  SDL_UnlockAudioDevice(device_);
}

int16_t XmpEngine::set_volume(int16_t volume) {
  if (volume != 255) volume_ = std::clamp<int>(volume, 0, 64);
  if (renderer_) renderer_->set_volume(volume_);
  return static_cast<int16_t>(volume_);
}

void XmpEngine::stop_music() {
  if (!renderer_) return;
  SDL_LockAudioDevice(device_);
  renderer_->stop();
  SDL_UnlockAudioDevice(device_);
}

void XmpEngine::stop_output() {
  std::lock_guard lock(device_state_);
  if (!output_started_) return;
  SDL_PauseAudioDevice(device_, 1);
  output_started_ = false;
}

void XmpEngine::unload_module() {
  if (!module_loaded_) return;
  SDL_LockAudioDevice(device_);
  renderer_->release();
  module_loaded_ = false;
  SDL_UnlockAudioDevice(device_);
  module_bytes_.clear();
}

void XmpEngine::free_driver() {
  if (device_ != 0) {
    stop_output();
    unload_module();
    std::lock_guard lock(device_state_);
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  renderer_.reset();
  if (sdl_audio_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_ = false;
  }
  driver_loaded_ = false;
}

void XmpEngine::hold_output(bool held) {
  std::lock_guard lock(device_state_);
  held_ = held;
  if (device_ != 0 && output_started_) SDL_PauseAudioDevice(device_, held ? 1 : 0);
}

void XmpEngine::callback(void* self, Uint8* stream, int len) {
  // The device lock is held here: the show's thread reaches the renderer only under it.
  auto* engine = static_cast<XmpEngine*>(self);
  auto* samples = reinterpret_cast<int16_t*>(stream);
  const size_t frames = static_cast<size_t>(len) / (2 * sizeof(int16_t));
  engine->renderer_->render(samples, frames);
  engine->gain_.apply(samples, frames * 2);
}

}  // namespace kelp
