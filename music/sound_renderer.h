// SPDX-License-Identifier: MIT
#pragma once
// The module's sound as an output takes it: libxmp's mix through the chosen sound path,
// pulled in blocks of interleaved stereo 16-bit samples at the output's rate. The live
// engine pulls it from the audio callback; the recorder pulls it in step with machine time.
// Not thread-safe except for set_volume: the owner serialises the other calls.

#include <xmp.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "music/sound_mode.h"

namespace kelp {

class CardSound;

class SoundRenderer {
 public:
  SoundRenderer(SoundMode mode, int output_rate);
  SoundRenderer(const SoundRenderer&) = delete;
  SoundRenderer& operator=(const SoundRenderer&) = delete;
  ~SoundRenderer();

  bool ready() const { return context_ != nullptr; }
  // 0, or libxmp's negative error code.
  int load(const std::vector<char>& module);  // a GDM module
  void release();
  bool start();  // plays from the first order
  void stop();
  bool playing() const { return playing_; }
  // 0..64; any thread; takes effect from the next block rendered.
  void set_volume(int volume) { volume_.store(volume); }
  int volume() const { return volume_.load(); }
  // Silence when nothing plays.
  void render(int16_t* stereo, size_t frames);

  SoundMode mode() const { return mode_; }

 private:
  SoundMode mode_;
  int output_rate_;
  xmp_context context_ = nullptr;
  bool loaded_ = false;
  int channels_ = 0;  // in use by the module, as the show counts them for the engine
  bool playing_ = false;
  std::atomic<int> volume_{64};
  int applied_volume_ = -1;          // the player volume last set, by the rendering thread
  std::unique_ptr<CardSound> card_;  // while playing in card mode
  std::vector<float> mono_;
};

}  // namespace kelp
