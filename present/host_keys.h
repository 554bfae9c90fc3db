// SPDX-License-Identifier: MIT
#pragma once
// Keys the presenters keep for themselves, as emulators do, and never hand to the show:
// a screenshot, pause, and the music's volume. All are Alt and a key, which the BIOS gives
// as character 0 and the key's scan code, so the window and the terminal tell them alike.

#include <optional>
#include <string>
#include <vector>

#include "console/frame.h"
#include "console/keyboard.h"
#include "console/machine_door.h"

namespace kelp {

class DeviceEngine;

enum class HostKey { screenshot, pause, volume_up, volume_down, mute };

// The host key a key press is, if any: Alt+S, Alt+P, Alt+= (or Alt++), Alt+-, Alt+M.
std::optional<HostKey> host_key_for(const KeyPress& press);

class HostKeys {
 public:
  // `sound` is null when no audio device is used (--mute): the volume keys then do nothing.
  HostKeys(MachineDoor& machine, DeviceEngine* sound) : machine_(machine), sound_(sound) {}

  // A key going down in a presenter. True when the program keeps it: a host key, done here,
  // with what to tell the user in `said` (empty: nothing); or any key while paused. False:
  // the key goes to the show. `shown` is the frame on screen, null before the first.
  bool take(const KeyPress& press, const Frame* shown, std::string& said);
  bool paused() const { return paused_; }

  // A message for stderr from the terminal: written at once where stderr goes elsewhere, kept
  // until the terminal is restored where it would draw over the picture.
  void report(const std::string& said);
  void print_kept_reports();

 private:
  std::string screenshot(const Frame* shown);

  MachineDoor& machine_;
  DeviceEngine* sound_;
  bool paused_ = false;
  std::vector<std::string> kept_reports_;
};

}  // namespace kelp
