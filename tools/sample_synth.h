// SPDX-License-Identifier: MIT
#pragma once
// The module's samples, made by arithmetic alone (no recordings): drums from decaying
// tones and seeded noise, instruments from one band-limited cycle looped.

#include <map>
#include <string>

#include "tools/gdm_writer.h"

namespace kelp::synth {

// kind: kick, snare, hat or wave; params as written in the song source (all optional).
// Throws std::invalid_argument on an unknown kind or parameter.
gdm::Sample make_sample(const std::string& name, const std::string& kind, const std::map<std::string, double>& params);

}  // namespace kelp::synth
