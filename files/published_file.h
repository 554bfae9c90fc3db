// SPDX-License-Identifier: MIT
#pragma once
// Every file the programs write appears whole or not at all, never in place of something
// that is not ours to replace, and a group of outputs appears together or not at all.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelp::files {

// Whether an output may take the place of what already has its name. Only ever a regular
// file, or a folder holding only entries of the kind the output writes: a symbolic link,
// a device, a FIFO or a socket is refused either way.
enum class Replace { never, regular_files };

// An output made under a temporary name beside its target, `.NAME.part-PID-XXXXXX`. The
// process id in the name lets a later run remove the parts a killed run left behind.
class PendingOutput {
 public:
  PendingOutput() = default;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&&) = delete;
  ~PendingOutput();  // removes what was not published

  // Checks the target and makes the temporary file, which proves the place writable.
  // False with `error` set to one line. Its mode is 0666, or 0777, less the umask.
  bool create_file(const std::string& target, Replace replace, std::string& error, bool executable = false);
  // The same for a folder; `ours` tells the names of entries an existing folder may hold to
  // be replaced (an empty one always may, as a new folder would take its place).
  bool create_folder(const std::string& target, Replace replace, std::function<bool(const std::string&)> ours,
                     std::string& error);

  const std::string& target() const { return target_; }
  const std::string& temporary() const { return temporary_; }  // the file, or the folder
  // Appends to the file.
  bool write(const void* bytes, size_t size, std::string& error);
  // A new file `name` holding `bytes` in the folder.
  bool add_to_folder(const std::string& name, const void* bytes, size_t size, std::string& error);
  uint64_t size() const;  // of the file, before or after publishing
  void discard();

 private:
  friend bool publish(const std::vector<PendingOutput*>& outputs, std::string& error);
  enum class Done { no, renamed, exchanged };
  bool create(const std::string& target, Replace replace, bool folder, std::string& error);
  bool make_durable(std::string& error);
  bool place(std::string& error);  // renames the temporary into place
  void undo_place();
  void remove_replaced();

  std::string target_, temporary_;
  Replace replace_ = Replace::never;
  bool folder_ = false;
  std::function<bool(const std::string&)> ours_;
  bool executable_ = false;
  int fd_ = -1;
  Done done_ = Done::no;
  bool published_ = false;
};

// Makes every output durable and renames each into place. If any cannot be placed, those
// placed before it are taken back (the files they replaced restored) and nothing is
// published. False with `error` set to one line.
bool publish(const std::vector<PendingOutput*>& outputs, std::string& error);

// Outputs held whole in memory, as the tools make them.
struct Output {
  std::string path;
  std::string bytes;
  bool executable = false;
};

// Writes and publishes `outputs` together, replacing regular files only as `replace` allows.
// Throws std::runtime_error with one line naming the path as given.
void write_files_whole(const std::vector<Output>& outputs, Replace replace = Replace::regular_files);

inline void write_file_whole(const std::string& path, const std::string& bytes, bool executable = false) {
  write_files_whole({{path, bytes, executable}});
}

}  // namespace kelp::files
