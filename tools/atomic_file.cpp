// SPDX-License-Identifier: MIT
// Outputs published whole: written beside the target, then renamed over it.

#include "tools/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kelp::tools {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw std::runtime_error("cannot write " + path + ": " + why);
}

const char* kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Refused rather than written through: a build output is a file of its own, and
// renaming over a link or a device would silently break what it stood for.
void check_replaceable(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    fail(path, std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) fail(path, std::string("it is ") + kind_of(st.st_mode) + ", not a regular file");
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A fresh temporary beside `out.path` holding its bytes; its name is returned.
std::string write_temporary(const Output& out) {
  std::string temp = out.path + ".tmp.XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // O_EXCL: never follows a planted link
  if (fd < 0) fail(out.path, std::strerror(errno));
  const mode_t mode = (out.executable ? 0777 : 0666) & ~current_umask();
  const bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, out.bytes) && ::fsync(fd) == 0;
  const int err = errno;
  if (::close(fd) != 0 || !ok) {
    ::unlink(temp.c_str());
    fail(out.path, std::strerror(ok ? errno : err));
  }
  return temp;
}

}  // namespace

void write_files_atomically(const std::vector<Output>& outputs) {
  for (const Output& out : outputs) check_replaceable(out.path);
  std::vector<std::string> temps;
  try {
    for (const Output& out : outputs) temps.push_back(write_temporary(out));
    for (const Output& out : outputs) check_replaceable(out.path);  // nothing swapped in meanwhile
  } catch (...) {
    for (const std::string& t : temps) ::unlink(t.c_str());
    throw;
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (::rename(temps[i].c_str(), outputs[i].path.c_str()) != 0) {
      const int err = errno;
      for (size_t j = i; j < temps.size(); ++j) ::unlink(temps[j].c_str());
      fail(outputs[i].path, std::strerror(err));
    }
  }
}

}  // namespace kelp::tools
