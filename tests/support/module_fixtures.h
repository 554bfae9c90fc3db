// SPDX-License-Identifier: MIT
#pragma once
// Small MOD and S3M files built in the tests: a few cells and samples, each field where
// the trackers put it, so one test can change one byte.

#include <cstdint>
#include <string>
#include <vector>

namespace kelp::test {

struct ModCell {
  size_t row, channel;
  unsigned sample, period, command, param;
};

struct ModSample {
  size_t length = 64;  // bytes
  int finetune = 0;
  unsigned volume = 64;
  size_t loop_start = 0, loop_length = 0;
};

// A MOD with `tag` ("M.K.", "8CHN", ...; "" makes a 15-sample Soundtracker module), one pattern
// played once, and the samples given (the rest empty).
std::vector<uint8_t> make_mod(const std::string& tag, int channels, const std::vector<ModCell>& cells,
                              const std::vector<ModSample>& samples = {ModSample{}});

struct S3mCell {
  size_t row, channel;
  int note = -1;  // byte as stored: 0xOS, 254 note off; -1 none
  unsigned instrument = 0;
  int volume = -1;
  unsigned command = 0, param = 0;  // 1 = A
  size_t pattern = 0;
};

struct S3mSample {
  size_t length = 64;
  bool sixteen_bit = false, stereo = false, loop = false;
  size_t loop_begin = 0, loop_end = 0;
  unsigned volume = 64, c2spd = 8363;
  unsigned type = 1;  // 2: AdLib
};

struct S3mOptions {
  std::vector<uint8_t> channel_settings = {0, 8, 9, 1};  // the rest 255
  std::vector<uint8_t> orders = {0};
  std::vector<uint8_t> pans;  // a pan table when not empty
  bool stereo = true;
  unsigned global_volume = 64, speed = 6, tempo = 125;
  size_t patterns = 1;
};

std::vector<uint8_t> make_s3m(const std::vector<S3mCell>& cells, const std::vector<S3mSample>& samples = {S3mSample{}},
                              const S3mOptions& options = {});

}  // namespace kelp::test
