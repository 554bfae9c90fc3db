// SPDX-License-Identifier: MIT
// DOS file numbers over host descriptors, with the runtime's open rules.

#include "console/dos_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelp {

int FileTable::next_free_number() const {
  for (int n = 1; n <= max_files; ++n)
    if (entries_[static_cast<size_t>(n)].fd < 0) return n;
  return 0;
}

FileError FileTable::open_binary(const std::string& name, int number, bool may_create) {
  if (number < 1 || number > max_files) return FileError::bad_number;
  Entry& e = entries_[static_cast<size_t>(number)];
  if (e.fd >= 0) return FileError::number_in_use;
  int fd = -1;
  int flags = 0;
  for (int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
    fd = ::open(name.c_str(), mode | O_CLOEXEC);
    if (fd >= 0) {
      flags = mode;
      break;
    }
    if (errno == ENOENT && may_create) {
      // Created only when nothing is there; O_EXCL keeps a file that appears meanwhile.
      fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      flags = O_RDWR;
      break;
    }
    // A running program's own file refuses writing (ETXTBSY); so do read-only media.
    if (errno != EACCES && errno != EPERM && errno != ETXTBSY && errno != EROFS) break;
  }
  if (fd < 0) return FileError::cannot_open;
  e = {fd, flags, name};
  return FileError::none;
}

int FileTable::handle(int number) const {
  if (number < 1 || number > max_files) return -1;
  return entries_[static_cast<size_t>(number)].fd;
}

void FileTable::close(int number) {
  if (number < 1 || number > max_files) return;
  Entry& e = entries_[static_cast<size_t>(number)];
  if (e.fd >= 0) ::close(e.fd);
  e = {};
}

void FileTable::close_all() {
  for (int n = 1; n <= max_files; ++n) close(n);
}

}  // namespace kelp
