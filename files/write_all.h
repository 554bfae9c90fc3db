// SPDX-License-Identifier: MIT
#pragma once
// The one loop that writes a buffer whole through a file descriptor.

#include <cstddef>

namespace kelp::files {

// Writes all `size` bytes, going on after signals and short writes. False with errno set
// when the descriptor takes no more (ENOSPC where write returned 0). Async-signal-safe.
bool write_all(int fd, const void* data, size_t size);

}  // namespace kelp::files
