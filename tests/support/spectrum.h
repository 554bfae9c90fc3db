// SPDX-License-Identifier: MIT
// How a sound's energy spreads over frequency, for tests that compare sound paths.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

namespace kelp::test {

inline void fft(std::vector<std::complex<double>>& a) {  // in place, radix 2
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        const auto u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// The energy of `samples` (at `rate`) above `hz` and in all, over Hann-windowed stretches.
struct Energy {
  double above = 0, total = 0;
  double share_db() const { return 10 * std::log10(above / total); }
};

inline void add_energy(std::span<const float> samples, double rate, double hz, Energy& energy) {
  constexpr size_t n = 4096;
  std::vector<std::complex<double>> a(n);
  for (size_t start = 0; start + n <= samples.size(); start += n) {
    for (size_t i = 0; i < n; ++i)
      a[i] = samples[start + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n));
    fft(a);
    for (size_t bin = 1; bin < n / 2; ++bin) {
      const double power = std::norm(a[bin]);
      energy.total += power;
      if (static_cast<double>(bin) * rate / n >= hz) energy.above += power;
    }
  }
}

// The share of the energy above `hz`, in dB.
inline double share_above_db(std::span<const float> samples, double rate, double hz) {
  Energy energy;
  add_energy(samples, rate, hz, energy);
  return energy.share_db();
}

}  // namespace kelp::test
