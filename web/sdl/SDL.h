// SPDX-License-Identifier: MIT
// The few SDL audio calls the music engine makes, answered by the page's Web Audio output
// (web/web_audio.cpp), so the engine compiles for the page unchanged.
#pragma once

#include <cstdint>

using Uint8 = uint8_t;
using Uint16 = uint16_t;
using Uint32 = uint32_t;
using SDL_AudioDeviceID = Uint32;
using SDL_AudioFormat = Uint16;
using SDL_AudioCallback = void (*)(void* userdata, Uint8* stream, int len);

inline constexpr Uint32 SDL_INIT_AUDIO = 0x10;
inline constexpr SDL_AudioFormat AUDIO_S16SYS = 0x8010;

struct SDL_AudioSpec {
  int freq;
  SDL_AudioFormat format;
  Uint8 channels;
  Uint8 silence;
  Uint16 samples;
  Uint16 padding;
  Uint32 size;
  SDL_AudioCallback callback;
  void* userdata;
};

int SDL_InitSubSystem(Uint32 flags);
void SDL_QuitSubSystem(Uint32 flags);
// Only 16-bit stereo output exists here; `want` must ask for it.
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* want,
                                      SDL_AudioSpec* obtained, int allowed_changes);
void SDL_CloseAudioDevice(SDL_AudioDeviceID device);
void SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pause_on);
// The page has one thread: the callback never runs while the show is inside a call.
inline void SDL_LockAudioDevice(SDL_AudioDeviceID) {}
inline void SDL_UnlockAudioDevice(SDL_AudioDeviceID) {}
