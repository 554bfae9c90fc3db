// SPDX-License-Identifier: MIT
// The tune's samples synthesised from parameters: no recordings are carried.

#include "tools/sample_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kelp::synth {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double middle_c_hz = 261.6255653;

// Every number is checked against its range when it is read, before any work is done
// with it: a length of 5e9 or NaN must fail at once, not after gigabytes.
class Params {
 public:
  Params(const std::string& sample, const std::map<std::string, double>& p, std::set<std::string> known)
      : sample_(sample), p_(p) {
    for (const auto& [k, v] : p)
      if (!known.count(k)) throw std::invalid_argument("unknown sample parameter: " + k);
  }
  double get(const std::string& k, double fallback, double lo, double hi) const {
    const auto it = p_.find(k);
    const double v = it == p_.end() ? fallback : it->second;
    if (!std::isfinite(v) || v < lo || v > hi)
      throw std::invalid_argument(sample_ + ": " + k + " must be from " + shown(lo) + " to " + shown(hi));
    return v;
  }
  // A whole number in range, converted only once it is known to fit.
  template <typename T>
  T whole(const std::string& k, double fallback, double lo, double hi) const {
    const double v = get(k, fallback, lo, hi);
    if (v != std::floor(v)) throw std::invalid_argument(sample_ + ": " + k + " must be a whole number");
    return static_cast<T>(v);
  }

 private:
  static std::string shown(double v) {
    std::ostringstream out;
    out << std::setprecision(12) << v;
    return out.str();
  }
  const std::string& sample_;
  const std::map<std::string, double>& p_;
};

// The format's limits and what keeps the work small: a C4 rate is a 16-bit word, a
// volume at most 64, and no sample needs more than a few seconds.
constexpr double min_rate = 1000, max_rate = 65535;
constexpr double max_length = 1 << 20;
constexpr double max_period = 4096, max_harmonics = 256;
constexpr double max_hz = 20000, max_decay = 1000, max_gain = 16;

// Deterministic noise: the same seed gives the same drum on every build.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

std::vector<uint8_t> to_unsigned(const std::vector<double>& v, double gain) {
  std::vector<uint8_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const double x = std::clamp(v[i] * gain, -1.0, 1.0);
    out[i] = static_cast<uint8_t>(std::lround(128.0 + x * 127.0));
  }
  return out;
}

// One-shots start and end at silence: no click when a note starts or runs out.
void soft_edges(std::vector<double>& v, size_t in, size_t out) {
  for (size_t i = 0; i < in && i < v.size(); ++i) v[i] *= static_cast<double>(i) / static_cast<double>(in);
  for (size_t i = 0; i < out && i < v.size(); ++i)
    v[v.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

}  // namespace

gdm::Sample make_sample(const std::string& name, const std::string& kind, const std::map<std::string, double>& params) {
  gdm::Sample s;
  s.name = name;
  std::vector<double> v;
  if (kind == "kick") {
    const Params p(name, params, {"length", "from", "to", "decay", "rate", "gain", "volume"});
    const auto rate = p.whole<uint16_t>("rate", 16000, min_rate, max_rate);
    const auto n = p.whole<size_t>("length", 3200, 1, max_length);
    const double from = p.get("from", 170, 0, max_hz), to = p.get("to", 45, 0, max_hz);
    const double decay = p.get("decay", 9, 0, max_decay), gain = p.get("gain", 0.95, 0, max_gain);
    s.volume = p.whole<uint8_t>("volume", 64, 0, 64);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double f = to + (from - to) * std::exp(-t * 30.0);
      v.push_back(std::sin(phase) * std::exp(-t * decay));  // from zero: no click
      phase += 2 * pi * f / rate;
    }
    soft_edges(v, 0, 64);
    s.c4_rate = rate;
    s.data = to_unsigned(v, gain);
  } else if (kind == "snare" || kind == "hat") {
    const bool hat = kind == "hat";
    const Params p(name, params, {"length", "tone", "noise", "decay", "seed", "rate", "gain", "volume"});
    const auto rate = p.whole<uint16_t>("rate", 16000, min_rate, max_rate);
    const auto n = p.whole<size_t>("length", hat ? 1200 : 3600, 1, max_length);
    Noise noise(p.whole<uint32_t>("seed", 7, 0, 4294967295.0));
    const double mix = p.get("noise", hat ? 1.0 : 0.65, 0, 1);
    const double tone = p.get("tone", 185, 0, max_hz), decay = p.get("decay", hat ? 40 : 14, 0, max_decay);
    const double gain = p.get("gain", hat ? 0.8 : 0.9, 0, max_gain);
    s.volume = p.whole<uint8_t>("volume", 64, 0, 64);
    double last = 0;
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      double x = noise.next();
      if (hat) {  // a first difference keeps the hiss and loses the rumble
        const double d = x - last;
        last = x;
        x = d * 0.5;
      }
      const double body = std::sin(2 * pi * tone * t) * std::exp(-t * 25.0);
      v.push_back((mix * x + (1 - mix) * body) * std::exp(-t * decay));
    }
    soft_edges(v, 16, 64);
    s.c4_rate = rate;
    s.data = to_unsigned(v, gain);
  } else if (kind == "wave") {
    // shape 0 saw, 1 square, 2 triangle, 3 pulse of width `width`; summed harmonics
    // over one cycle of `period` samples, so the loop joins without a step.
    const Params p(name, params, {"shape", "period", "harmonics", "width", "gain", "volume", "octave"});
    const auto period = p.whole<size_t>("period", 64, 2, max_period);
    const int shape = p.whole<int>("shape", 0, 0, 3);
    const int harmonics = p.whole<int>("harmonics", 12, 1, max_harmonics);
    const double width = p.get("width", 0.25, 0, 1);
    const double octave = p.get("octave", 0, -8, 8), gain = p.get("gain", 0.9, 0, max_gain);
    s.volume = p.whole<uint8_t>("volume", 64, 0, 64);
    const double rate = middle_c_hz * static_cast<double>(period) / std::pow(2.0, octave);
    if (rate < 1 || rate > 65535)
      throw std::invalid_argument(name + ": period and octave give a C4 rate beyond 65,535 Hz");
    double peak = 0;
    for (size_t i = 0; i < period; ++i) {
      const double x = 2 * pi * static_cast<double>(i) / static_cast<double>(period);
      double sum = 0;
      for (int k = 1; k <= harmonics; ++k) {
        // Lanczos smoothing keeps the band-limited edges from ringing.
        const double sigma = k == 1 ? 1.0 : std::sin(pi * k / (harmonics + 1)) / (pi * k / (harmonics + 1));
        double a = 0;
        if (shape == 0) a = 1.0 / k;
        if (shape == 1) a = k % 2 ? 1.0 / k : 0;
        if (shape == 2) a = k % 2 ? (((k - 1) / 2) % 2 ? -1.0 : 1.0) / (k * k) : 0;
        if (shape == 3) a = std::sin(pi * k * width) / k;
        sum += sigma * a * (shape == 3 ? std::cos(k * x) : std::sin(k * x));
      }
      v.push_back(sum);
      peak = std::max(peak, std::abs(sum));
    }
    if (peak > 0)
      for (double& x : v) x /= peak;
    s.loop = true;
    s.loop_begin = 0;
    s.c4_rate = static_cast<uint16_t>(std::lround(rate));
    s.data = to_unsigned(v, gain);
  } else {
    throw std::invalid_argument("unknown sample kind: " + kind);
  }
  return s;
}

}  // namespace kelp::synth
