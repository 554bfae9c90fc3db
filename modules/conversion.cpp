// SPDX-License-Identifier: MIT
// Which format a module is, and the one way each is turned into GDM bytes.

#include "modules/conversion.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "modules/source_reading.h"
#include "packing/packed_file.h"
#include "tools/gdm_layout.h"

namespace kelp::modules {

namespace {

bool has(std::span<const uint8_t> b, size_t at, std::string_view text) {
  return b.size() >= at + text.size() && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

const std::string what_to_do = ": save it as S3M or MOD in the tracker";

// A format we know and do not convert, with the reason.
void refuse_other_formats(std::span<const uint8_t> b) {
  if (has(b, 0, "Extended Module: "))
    throw ConversionError("this is an XM module: its instruments have envelopes that GDM cannot hold" + what_to_do);
  if (has(b, 0, "IMPM"))
    throw ConversionError("this is an IT module: its instruments have envelopes that GDM cannot hold" + what_to_do);
  struct Other {
    size_t at;
    std::string_view tag, name;
  };
  constexpr Other others[] = {{0, "MTM", "MultiTracker"},
                              {0, "MMD", "OctaMED"},
                              {0, "OKTASONG", "Oktalyzer"},
                              {44, "PTMF", "PolyTracker"},
                              {20, "!Scream!", "Scream Tracker 2"},
                              {0, "FAR\xFE", "Farandole"},
                              {0, "MAS_UTrack_V00", "UltraTracker"},
                              {0, "MO3", "MO3"},
                              {0, "AMF", "DSMI"}};
  for (const Other& o : others)
    if (has(b, o.at, o.tag))
      throw ConversionError("this is a " + std::string(o.name) +
                            " module, whose effects and instruments GDM cannot all hold" + what_to_do);
}

// A 15-sample Soundtracker module has no tag: only numbers that make sense.
bool looks_like_soundtracker(std::span<const uint8_t> b) {
  if (b.size() < 600) return false;
  for (size_t i = 0; i < 15; ++i) {
    const size_t at = 20 + i * 30;
    if (b[at + 25] > 64 || (b[at + 24] & 0xF0) != 0) return false;
  }
  const size_t length = b[470];
  if (length == 0 || length > 128) return false;
  const auto orders = b.subspan(472, 128);
  const size_t patterns = *std::max_element(orders.begin(), orders.end()) + 1u;
  return patterns <= 64 && 600 + patterns * 1024 <= b.size();
}

}  // namespace

Conversion convert(std::span<const uint8_t> bytes, const Options& options) {
  Conversion c{};
  const Source source(bytes);
  if (gdm::has_signatures(bytes)) {
    c.source = Format::gdm;
    c.kind = "GDM";
    c.bytes.assign(bytes.begin(), bytes.end());
    return c;
  }
  refuse_other_formats(bytes);
  std::vector<Break> breaks;
  if (has(bytes, 0x2C, "SCRM")) {
    c.source = Format::s3m;
    c.module = read_s3m(source, c.kind, c.warnings, breaks);
  } else if (bytes.size() >= 1084 || looks_like_soundtracker(bytes)) {
    c.source = Format::mod;
    if (bytes.size() >= 1084 && !looks_like_soundtracker(bytes)) {
      std::string tag(reinterpret_cast<const char*>(bytes.data()) + 1080, 4);
      constexpr std::string_view known[] = {"M.K.", "M!K!", "FLT4", "4CHN", "6CHN", "8CHN", "FLT8", "CD81", "OKTA"};
      if (std::find(std::begin(known), std::end(known), tag) == std::end(known))
        throw ConversionError("not a MOD, S3M or GDM module");
    }
    c.module = read_mod(source, c.kind, c.warnings, breaks);
  } else {
    throw ConversionError("not a MOD, S3M or GDM module");
  }
  place_breaks(c.module, breaks, c.warnings);
  if (options.strict && !c.warnings.empty())
    throw ConversionError(c.warnings.front() + " (refused with --strict; " + std::to_string(c.warnings.size()) +
                          " such places in all)");
  try {
    c.bytes = gdm::write_module(c.module);
  } catch (const std::invalid_argument& e) {
    throw ConversionError(std::string("GDM cannot hold this module: ") + e.what());
  }
  if (c.bytes.size() > module_size_limit)
    throw ConversionError("the converted module would be larger than the engine's limit of " +
                          std::to_string(module_size_limit >> 20) + " MiB");
  return c;
}

std::vector<uint8_t> to_gdm(std::span<const uint8_t> source, Warnings& warnings, const Options& options) {
  Conversion c = convert(source, options);
  warnings.insert(warnings.end(), c.warnings.begin(), c.warnings.end());
  return std::move(c.bytes);
}

}  // namespace kelp::modules
