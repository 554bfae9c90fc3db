// SPDX-License-Identifier: MIT
#pragma once
// The check that a converted module sounds as its source does: both rendered through
// libxmp with the same settings and their sound compared second by second.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelp::modules {

struct Rendering {
  std::vector<int16_t> pcm;  // interleaved stereo at `rate`
  int rate = 44100;
  double song_seconds = 0;  // the player's own estimate of the whole song
};

// Throws std::runtime_error when libxmp does not load the bytes.
Rendering render(std::span<const uint8_t> module, double seconds, int rate = 44100);

struct Comparison {
  double min_correlation = 1;  // the lowest of the per-second correlations
  int worst_second = 0;
  // The same over each second's loudness in 10 ms steps: blind to the phase, so a pitch a
  // hair apart does not count, a note out of place does.
  double min_envelope_correlation = 1;
  int worst_envelope_second = 0;
  double max_level_difference_db = 0;  // the largest per-second loudness difference
  double source_seconds = 0, converted_seconds = 0;
  int seconds_compared = 0;
  double loudest_db = -100;          // the source's loudest second: near -100 means nothing was heard
  std::vector<double> correlations;  // per second
};

// Over the first `seconds` of both.
Comparison compare(std::span<const uint8_t> source, std::span<const uint8_t> converted, double seconds = 60);

std::string describe(const Comparison& c);

}  // namespace kelp::modules
