#include "tools/sample_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <vector>

namespace kelp::synth {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double middle_c_hz = 261.6255653;

class Params {
 public:
  Params(const std::map<std::string, double>& p, std::set<std::string> known) : p_(p) {
    for (const auto& [k, v] : p)
      if (!known.count(k)) throw std::invalid_argument("unknown sample parameter: " + k);
  }
  double get(const std::string& k, double fallback) const {
    const auto it = p_.find(k);
    return it == p_.end() ? fallback : it->second;
  }

 private:
  const std::map<std::string, double>& p_;
};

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
    const Params p(params, {"length", "from", "to", "decay", "rate", "gain", "volume"});
    const double rate = p.get("rate", 16000);
    const auto n = static_cast<size_t>(p.get("length", 3200));
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double f = p.get("to", 45) + (p.get("from", 170) - p.get("to", 45)) * std::exp(-t * 30.0);
      v.push_back(std::sin(phase) * std::exp(-t * p.get("decay", 9)));  // from zero: no click
      phase += 2 * pi * f / rate;
    }
    soft_edges(v, 0, 64);
    s.c4_rate = static_cast<uint16_t>(rate);
    s.data = to_unsigned(v, p.get("gain", 0.95));
    s.volume = static_cast<uint8_t>(p.get("volume", 64));
  } else if (kind == "snare" || kind == "hat") {
    const bool hat = kind == "hat";
    const Params p(params, {"length", "tone", "noise", "decay", "seed", "rate", "gain", "volume"});
    const double rate = p.get("rate", 16000);
    const auto n = static_cast<size_t>(p.get("length", hat ? 1200 : 3600));
    Noise noise(static_cast<uint32_t>(p.get("seed", 7)));
    const double mix = p.get("noise", hat ? 1.0 : 0.65);
    double last = 0;
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      double x = noise.next();
      if (hat) {  // a first difference keeps the hiss and loses the rumble
        const double d = x - last;
        last = x;
        x = d * 0.5;
      }
      const double body = std::sin(2 * pi * p.get("tone", 185) * t) * std::exp(-t * 25.0);
      v.push_back((mix * x + (1 - mix) * body) * std::exp(-t * p.get("decay", hat ? 40 : 14)));
    }
    soft_edges(v, 16, 64);
    s.c4_rate = static_cast<uint16_t>(rate);
    s.data = to_unsigned(v, p.get("gain", hat ? 0.8 : 0.9));
    s.volume = static_cast<uint8_t>(p.get("volume", 64));
  } else if (kind == "wave") {
    // shape 0 saw, 1 square, 2 triangle, 3 pulse of width `width`; summed harmonics
    // over one cycle of `period` samples, so the loop joins without a step.
    const Params p(params, {"shape", "period", "harmonics", "width", "gain", "volume", "octave"});
    const auto period = static_cast<size_t>(p.get("period", 64));
    const int shape = static_cast<int>(p.get("shape", 0));
    const int harmonics = static_cast<int>(p.get("harmonics", 12));
    const double width = p.get("width", 0.25);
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
    for (double& x : v) x /= peak;
    s.loop = true;
    s.loop_begin = 0;
    const double rate = middle_c_hz * static_cast<double>(period) / std::pow(2.0, p.get("octave", 0));
    if (period < 2 || rate > 65535) throw std::invalid_argument("period gives a C4 rate beyond 65,535 Hz: " + name);
    s.c4_rate = static_cast<uint16_t>(std::lround(rate));
    s.data = to_unsigned(v, p.get("gain", 0.9));
    s.volume = static_cast<uint8_t>(p.get("volume", 64));
  } else {
    throw std::invalid_argument("unknown sample kind: " + kind);
  }
  if (s.volume > 64) throw std::invalid_argument("volume above 64: " + name);
  return s;
}

}  // namespace kelp::synth
