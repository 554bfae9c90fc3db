// SPDX-License-Identifier: MIT
#pragma once
// Finds and loads kelp-media.so, FFmpeg's side of the recorder, when a recording or
// --version first needs it.

#include <string>
#include <vector>

#include "present/record/media_plugin.h"

namespace kelp {

// Where the plugin may be, in order, for the program at `program` (its real path): where an
// install puts it, then beside the program, as in the build tree. Never the current directory
// nor a place the environment names.
std::vector<std::string> media_plugin_places(const std::string& program);

// The plugin's table, loaded once for the life of the process; null with `error` set (which
// file, and why) when it is missing, broken or from another build.
const KelpMediaPlugin* media_plugin(std::string& error);

}  // namespace kelp
