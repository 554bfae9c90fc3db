// SPDX-License-Identifier: MIT
#pragma once
// A screenshot: the frame on screen as the 720 x 400 PNG that stills are, named by the date
// and time, in the user's pictures folder.

#include <string>

#include "console/frame.h"

namespace kelp {

// The folder screenshots go to: XDG_PICTURES_DIR from the user's user-dirs.dirs when that
// folder exists, else the current folder (".").
std::string pictures_folder();

// Writes kelp-intro-YYYY-MM-DD-HHMMSS.png (with -2, -3, ... when taken) whole or not at all;
// returns its path, or "" with `error` saying why.
std::string save_screenshot(const Frame& frame, std::string& error);

}  // namespace kelp
