// SPDX-License-Identifier: MIT
// A single line redrawn in place with a carriage return.

#include "present/record/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kelp::record {

Progress::Progress(bool shown, uint64_t total_ns)
    : shown_(shown), total_ns_(total_ns), start_(std::chrono::steady_clock::now()), last_(start_) {}

double Progress::host_seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::update(uint64_t machine_ns, uint64_t frames) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(150)) return;
  last_ = now;
  const double host = std::max(1e-6, host_seconds());
  const double speed = static_cast<double>(machine_ns) / 1e9 / host;
  constexpr int width = 30;
  const double part = total_ns_ == 0 ? 0.0 : std::min(1.0, static_cast<double>(machine_ns) / total_ns_);
  const int filled = static_cast<int>(part * width);
  const std::string bar = std::string(static_cast<size_t>(filled), '#') + std::string(width - filled, '.');
  std::fprintf(stderr, "\r[%s] %3d%%  %llu frames  %.1fx real time ", bar.c_str(), static_cast<int>(part * 100),
               static_cast<unsigned long long>(frames), speed);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace kelp::record
