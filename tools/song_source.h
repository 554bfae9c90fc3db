// SPDX-License-Identifier: MIT
#pragma once
// The editable text of the module: header lines, synthesised samples, the order list
// and the patterns as tracker rows.
//
//   title Kelp Bed                      musician Zazuv        file KELPBED
//   tempo 6   bpm 125   volume 64   pan 0 15 15 0
//   sample 1 "Bass" wave shape=0 period=64 harmonics=10 volume=48
//   order 0 1 2 1 3
//   pattern 0
//   00 C-4 01 .... | --- .. 0C20 | ... (one cell per channel)
//   ... rows 00 to 63, each in order
//
// A cell is a note (C-4, C#4, or ---), a sample number in two digits (or ..) and an
// effect with its parameter in four hex digits (or ....).

#include <stdexcept>
#include <string>

#include "tools/gdm_writer.h"

namespace kelp::song {

struct SongError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Song {
  gdm::Module module;
  std::string file_name;  // the module's 8.3 name, without the extension
};

Song parse(const std::string& text);  // throws SongError naming the line

}  // namespace kelp::song
