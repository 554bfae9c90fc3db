// SPDX-License-Identifier: MIT
#pragma once
// A file that appears whole or not at all: written under a temporary name beside its
// target, renamed over it only when every output of the run succeeded.

#include <cstdint>
#include <string>
#include <vector>

namespace kelp::record {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();  // removes the temporary file unless committed

  // Refuses an existing target without `force`; creates the temporary file, which proves
  // the place writable. On failure returns false with `error` set.
  bool create(const std::string& target, bool force, std::string& error);
  const std::string& target() const { return target_; }
  const std::string& temporary() const { return temporary_; }
  // Writes `bytes` whole into the temporary file.
  bool write(const void* bytes, size_t size, std::string& error);
  bool close(std::string& error);   // done writing; the file waits for commit
  bool commit(std::string& error);  // closes and renames over the target
  void discard();
  uint64_t size() const;  // of the temporary file, or of the target once committed

 private:
  std::string target_, temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace kelp::record
