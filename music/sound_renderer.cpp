// SPDX-License-Identifier: MIT
// One mix of the module for every output, so that the window, the terminal and the
// recorder all sound alike.

#include "music/sound_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "music/card_sound.h"
#include "music/module_header.h"

namespace kelp {

SoundRenderer::SoundRenderer(SoundMode mode, int output_rate)
    : mode_(mode), output_rate_(output_rate), context_(xmp_create_context()) {}

SoundRenderer::~SoundRenderer() {
  release();
  if (context_ != nullptr) xmp_free_context(context_);
}

int SoundRenderer::load(const std::vector<char>& module) {
  if (context_ == nullptr) return -XMP_ERROR_SYSTEM;
  release();
  const int loaded = xmp_load_module_from_memory(context_, module.data(), static_cast<long>(module.size()));
  loaded_ = loaded == 0;
  if (loaded_) channels_ = count_channels({reinterpret_cast<const uint8_t*>(module.data()), module.size()});
  return loaded;
}

void SoundRenderer::release() {
  if (!loaded_) return;
  stop();
  xmp_release_module(context_);
  loaded_ = false;
}

bool SoundRenderer::start() {
  if (!loaded_ || playing_) return playing_;
  if (mode_ == SoundMode::card) {
    card_ = std::make_unique<CardSound>(context_, channels_, output_rate_);
    playing_ = card_->ready() && card_->start() == 0;
    if (!playing_) card_.reset();
    return playing_;
  }
  playing_ = xmp_start_player(context_, std::clamp(output_rate_, 8000, 48000), 0) == 0;
  if (playing_) {
    xmp_set_player(context_, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
    xmp_set_player(context_, XMP_PLAYER_MIX, 100);  // the module's own panning, unnarrowed
  }
  applied_volume_ = -1;  // starting resets the player volume: set it again
  return playing_;
}

void SoundRenderer::stop() {
  if (!playing_) return;
  xmp_end_player(context_);
  card_.reset();
  playing_ = false;
}

void SoundRenderer::render(int16_t* stereo, size_t frames) {
  const size_t bytes = frames * 2 * sizeof(int16_t);
  if (!playing_) {
    std::memset(stereo, 0, bytes);
    return;
  }
  const int volume = volume_.load();
  if (card_) {
    mono_.resize(frames);
    card_->render(volume, mono_);
    for (size_t i = 0; i < frames; ++i) {  // the card has one channel: both speakers play it
      const auto s = static_cast<int16_t>(std::clamp(std::lrint(mono_[i] * 32768.0f), -32768L, 32767L));
      stereo[2 * i] = stereo[2 * i + 1] = s;
    }
    return;
  }
  if (volume != applied_volume_) {
    xmp_set_player(context_, XMP_PLAYER_VOLUME, volume * 100 / 64);
    applied_volume_ = volume;
  }
  if (xmp_play_buffer(context_, stereo, static_cast<int>(bytes), 0) != 0) std::memset(stereo, 0, bytes);
}

}  // namespace kelp
