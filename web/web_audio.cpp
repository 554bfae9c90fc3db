// SPDX-License-Identifier: MIT
// The page's audio device over the page's Web Audio output (web/page/kelp-page.js), which
// asks for the mix in chunks between the show's sleeps.

#include "web/web_audio.h"

#include <emscripten.h>

namespace kelp {
namespace {

WebAudioDevice* open_device = nullptr;

// clang-format off
EM_JS(int, page_audio_rate, (), { return Module.kelpAudio ? Module.kelpAudio.rate() : 0; });
EM_JS(void, page_audio_running, (int on), { if (Module.kelpAudio) Module.kelpAudio.running(on !== 0); });
// clang-format on

}  // namespace

int WebAudioDevice::open(int /*rate*/, Pull pull) {
  const int rate = page_audio_rate();
  if (open_device != nullptr || rate <= 0) return 0;
  pull_ = std::move(pull);
  paused_ = true;
  open_device = this;
  return rate;
}

void WebAudioDevice::pause(bool paused) {
  if (open_device != this) return;
  paused_ = paused;
  page_audio_running(paused ? 0 : 1);
}

void WebAudioDevice::close() {
  if (open_device != this) return;
  pause(true);
  open_device = nullptr;
  pull_ = nullptr;
}

const int16_t* WebAudioDevice::fill(int frames) {
  if (paused_ || frames <= 0) return nullptr;
  mix_.resize(static_cast<size_t>(frames) * 2);
  pull_(mix_.data(), static_cast<size_t>(frames));
  return mix_.data();
}

}  // namespace kelp

// The next `frames` stereo frames of 16-bit samples, or null while no device plays.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* kelp_audio_fill(int frames) {
  return kelp::open_device != nullptr ? kelp::open_device->fill(frames) : nullptr;
}
