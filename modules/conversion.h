// SPDX-License-Identifier: MIT
#pragma once
// Modules people have (ProTracker MOD, Scream Tracker 3 S3M) turned into the GDM that the
// engine plays; other formats refused with what to do instead.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/gdm_writer.h"

namespace kelp::modules {

// A module that cannot be converted; what() is one line.
struct ConversionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Something of the source that GDM cannot hold, dropped or approximated: one line.
using Warnings = std::vector<std::string>;

enum class Format { gdm, mod, s3m };

struct Conversion {
  Format source;
  std::string kind;  // "ProTracker M.K. (4 channels)", ...
  gdm::Module module;
  std::vector<uint8_t> bytes;  // the GDM file
  Warnings warnings;
};

struct Options {
  bool strict = false;  // a warning is an error
};

// Reads a MOD or an S3M, or takes a GDM as it is. Throws ConversionError.
Conversion convert(std::span<const uint8_t> source, const Options& options = {});

// The source's own GDM bytes when it is one already, else the converted module. Throws
// ConversionError; warnings go to `warnings`.
std::vector<uint8_t> to_gdm(std::span<const uint8_t> source, Warnings& warnings, const Options& options = {});

}  // namespace kelp::modules
