// SPDX-License-Identifier: MIT
#pragma once
// The runtime's table of open files, by file number.

#include <array>
#include <cstdint>
#include <string>

namespace kelp {

enum class FileError { none, number_in_use, bad_number, cannot_open };

class FileTable {
 public:
  static constexpr int max_files = 16;
  FileTable() = default;
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;
  ~FileTable() { close_all(); }

  int next_free_number() const;
  // Read-write; a missing file is created empty unless `may_create` is false; denied
  // access falls back to write-only, then read-only. Never truncates.
  FileError open_binary(const std::string& name, int number, bool may_create = true);
  int handle(int number) const;  // -1 when none is open
  void close(int number);
  void close_all();

 private:
  struct Entry {
    int fd = -1;
    int flags = 0;
    std::string name;
  };
  std::array<Entry, max_files + 1> entries_{};  // slot 0 unused
};

}  // namespace kelp
