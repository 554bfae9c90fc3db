// SPDX-License-Identifier: MIT
// The host keys: which presses they are, and what each does to the machine and the sound.

#include "present/host_keys.h"

#include <unistd.h>

#include <cstdio>

#include "console/bios_keys.h"
#include "console/pc_keys.h"
#include "music/device_engine.h"
#include "present/screenshot.h"

namespace kelp {

using pc_keys::scan_of;

std::optional<HostKey> host_key_for(const KeyPress& press) {
  if (!press.entry || press.entry->character != 0) return std::nullopt;
  // Alt and a key of the main block: what bios::entry_for_key makes of it, whatever Shift says.
  for (const auto& [scan, key] :
       {std::pair{scan_of("KeyS"), HostKey::screenshot}, std::pair{scan_of("KeyP"), HostKey::pause},
        std::pair{scan_of("Equal"), HostKey::volume_up}, std::pair{scan_of("Minus"), HostKey::volume_down},
        std::pair{scan_of("KeyM"), HostKey::mute}}) {
    if (press.entry == bios::entry_for_key(scan, bios::alt)) return key;
  }
  return std::nullopt;
}

bool HostKeys::take(const KeyPress& press, const Frame* shown, std::string& said) {
  said.clear();
  const std::optional<HostKey> key = host_key_for(press);
  if (!key) return paused_;  // the show sees no key while it stands still
  const auto volume = [&](int percent) { said = "volume " + std::to_string(percent) + "%"; };
  switch (*key) {
    case HostKey::screenshot:
      said = screenshot(shown);
      break;
    case HostKey::pause:
      paused_ = !paused_;
      // The sound first when pausing, the machine first when resuming: neither is heard or
      // seen running without the other.
      if (paused_ && sound_ != nullptr) sound_->hold_output(true);
      machine_.set_paused(paused_);
      if (!paused_ && sound_ != nullptr) sound_->hold_output(false);
      said = paused_ ? "paused (Alt+P resumes)" : "resumed";
      break;
    case HostKey::volume_up:
      if (sound_ != nullptr) volume(sound_->output_gain().step_up() * 100 / OutputGain::full);
      break;
    case HostKey::volume_down:
      if (sound_ != nullptr) volume(sound_->output_gain().step_down() * 100 / OutputGain::full);
      break;
    case HostKey::mute:
      if (sound_ != nullptr) said = sound_->output_gain().toggle_mute() ? "music muted" : "music on";
      break;
  }
  return true;
}

void HostKeys::report(const std::string& said) {
  if (::isatty(STDERR_FILENO))
    kept_reports_.push_back(said);
  else
    std::fprintf(stderr, "kelp-intro: %s\n", said.c_str());
}

void HostKeys::print_kept_reports() {
  for (const std::string& said : kept_reports_) std::fprintf(stderr, "kelp-intro: %s\n", said.c_str());
  kept_reports_.clear();
}

std::string HostKeys::screenshot(const Frame* shown) {
  if (shown == nullptr) return "no picture yet for a screenshot";
  std::string error;
  const std::string path = save_screenshot(*shown, error);
  return path.empty() ? "screenshot failed: " + error : "screenshot: " + path;
}

}  // namespace kelp
