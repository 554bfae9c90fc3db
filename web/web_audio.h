// SPDX-License-Identifier: MIT
#pragma once
// The page's sound card: the page's Web Audio output, which pulls the mix through
// kelp_audio_fill between the show's sleeps.

#include <cstdint>
#include <vector>

#include "music/audio_device.h"

namespace kelp {

class WebAudioDevice final : public AudioDevice {
 public:
  WebAudioDevice() = default;
  WebAudioDevice(const WebAudioDevice&) = delete;
  WebAudioDevice& operator=(const WebAudioDevice&) = delete;
  ~WebAudioDevice() override { close(); }

  // The page's rate, whatever is asked: the engine renders at any. One device is open at a time.
  int open(int rate, Pull pull) override;
  void pause(bool paused) override;
  // The page has one thread: the pull never runs while the show is inside a call.
  void lock() override {}
  void unlock() override {}
  void close() override;

  // The next `frames` stereo frames, or null while paused.
  const int16_t* fill(int frames);

 private:
  Pull pull_;
  bool paused_ = true;
  std::vector<int16_t> mix_;
};

}  // namespace kelp
