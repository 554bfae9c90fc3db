// SPDX-License-Identifier: MIT
// Short writes and interruptions retried, so callers never see half a buffer go out.

#include "files/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace kelp::files {

bool write_all(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace kelp::files
