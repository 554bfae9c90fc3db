// SPDX-License-Identifier: MIT
// Reading a tool's input and quoting it back safely.

#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "console/cp437.h"

namespace kelp::tools {

std::string read_input_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error(path + " is a directory, not a file");
  }
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw std::runtime_error("cannot read " + path + ": " + std::strerror(err));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > max_input_bytes) {
      ::close(fd);
      throw std::runtime_error(path + " is larger than " + std::to_string(max_input_bytes >> 20) + " MiB");
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::string printable(std::string_view text, size_t limit) {
  const std::string s(text);
  std::string out;
  size_t at = 0, shown = 0;
  while (at < s.size()) {
    if (shown == limit) return out + "...";
    const size_t start = at;
    const auto c = cp437::next_utf8(s, at);
    if (c && *c >= 0x20 && *c != 0x7F && !(*c >= 0x80 && *c < 0xA0)) {
      out.append(s, start, at - start);
    } else {
      at = start + 1;
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<uint8_t>(s[start]));
      out += hex;
    }
    ++shown;
  }
  return out;
}

}  // namespace kelp::tools
