// SPDX-License-Identifier: MIT
// Rendering through the player we ship, and the per-second figures the conversion is
// judged by.

#include "modules/render_compare.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kelp::modules {

Rendering render(std::span<const uint8_t> module, double seconds, int rate) {
  const std::unique_ptr<std::remove_pointer_t<xmp_context>, void (*)(xmp_context)> ctx(xmp_create_context(),
                                                                                       xmp_free_context);
  if (xmp_load_module_from_memory(ctx.get(), module.data(), static_cast<long>(module.size())) != 0)
    throw std::runtime_error("libxmp does not load the module");
  Rendering r;
  r.rate = rate;
  if (xmp_start_player(ctx.get(), rate, 0) != 0) {
    xmp_release_module(ctx.get());
    throw std::runtime_error("libxmp does not start the module");
  }
  xmp_frame_info fi{};
  xmp_get_frame_info(ctx.get(), &fi);
  r.song_seconds = fi.total_time / 1000.0;
  const size_t wanted = static_cast<size_t>(seconds * rate) * 2;
  while (r.pcm.size() < wanted && xmp_play_frame(ctx.get()) == 0) {
    xmp_get_frame_info(ctx.get(), &fi);
    if (fi.loop_count > 0) break;  // the song's end
    const auto* s = static_cast<const int16_t*>(fi.buffer);
    r.pcm.insert(r.pcm.end(), s, s + fi.buffer_size / 2);
  }
  r.pcm.resize(std::min(r.pcm.size(), wanted));
  xmp_end_player(ctx.get());
  xmp_release_module(ctx.get());
  return r;
}

namespace {

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sa += a[i];
    sb += b[i];
    saa += a[i] * a[i];
    sbb += b[i] * b[i];
    sab += a[i] * b[i];
  }
  const double n = static_cast<double>(a.size());
  const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  if (va <= 1e-9 * n && vb <= 1e-9 * n) return 1;  // both steady: nothing to tell them apart
  return va <= 0 || vb <= 0 ? 0 : (sab - sa * sb / n) / std::sqrt(va * vb);
}

// Loudness of `pcm` (interleaved stereo) in steps of `step` frames from `start`.
std::vector<double> envelope(const std::vector<int16_t>& pcm, size_t start, size_t frames, size_t step) {
  std::vector<double> out;
  for (size_t f = 0; f + step <= frames; f += step) {
    double sum = 0;
    for (size_t i = (start / 2 + f) * 2; i < (start / 2 + f + step) * 2; ++i) {
      const double v = i < pcm.size() ? pcm[i] : 0;
      sum += v * v;
    }
    out.push_back(std::sqrt(sum / static_cast<double>(2 * step)));
  }
  return out;
}

double level_db(double sum_squares, size_t n) {
  const double rms = std::sqrt(sum_squares / static_cast<double>(n)) / 32768.0;
  return 20 * std::log10(std::max(rms, 1e-5));  // -100 dB: silence
}

}  // namespace

Comparison compare(std::span<const uint8_t> source, std::span<const uint8_t> converted, double seconds) {
  const Rendering a = render(source, seconds), b = render(converted, seconds);
  Comparison c;
  c.source_seconds = a.song_seconds;
  c.converted_seconds = b.song_seconds;
  const size_t second = static_cast<size_t>(a.rate) * 2;
  const size_t n = std::max(a.pcm.size(), b.pcm.size());
  for (size_t start = 0; start + second <= n; start += second) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (size_t i = start; i < start + second; ++i) {
      const double x = i < a.pcm.size() ? a.pcm[i] : 0, y = i < b.pcm.size() ? b.pcm[i] : 0;
      sa += x;
      sb += y;
      saa += x * x;
      sbb += y * y;
      sab += x * y;
    }
    const double m = static_cast<double>(second);
    const double va = saa - sa * sa / m, vb = sbb - sb * sb / m;
    const double la = level_db(saa, second), lb = level_db(sbb, second);
    // A second that is near silence in both has no shape to compare.
    const bool quiet = la < -60 && lb < -60;
    const double r = quiet ? 1 : (va <= 0 || vb <= 0) ? 0 : (sab - sa * sb / m) / std::sqrt(va * vb);
    const int index = static_cast<int>(start / second);
    if (r < c.min_correlation) {
      c.min_correlation = r;
      c.worst_second = index;
    }
    c.correlations.push_back(r);
    const size_t step = static_cast<size_t>(a.rate) / 100;
    const double e =
        quiet ? 1 : correlation(envelope(a.pcm, start, second / 2, step), envelope(b.pcm, start, second / 2, step));
    if (e < c.min_envelope_correlation) {
      c.min_envelope_correlation = e;
      c.worst_envelope_second = index;
    }
    c.loudest_db = std::max(c.loudest_db, la);
    if (!quiet) c.max_level_difference_db = std::max(c.max_level_difference_db, std::abs(la - lb));
    c.seconds_compared = index + 1;
  }
  return c;
}

std::string describe(const Comparison& c) {
  char line[256];
  std::snprintf(line, sizeof line,
                "%d s compared: lowest correlation %.4f (second %d), of loudness %.4f (second %d), largest level "
                "difference %.2f dB, "
                "song length %.1f s (source) and %.1f s (GDM), loudest second %.1f dBFS",
                c.seconds_compared, c.min_correlation, c.worst_second, c.min_envelope_correlation,
                c.worst_envelope_second, c.max_level_difference_db, c.source_seconds, c.converted_seconds,
                c.loudest_db);
  return line;
}

}  // namespace kelp::modules
