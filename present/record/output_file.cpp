// SPDX-License-Identifier: MIT
// Temporary files beside their targets, so the rename at the end stays on one file system.

#include "present/record/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kelp::record {

OutputFile::OutputFile(OutputFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      committed_(other.committed_) {
  other.temporary_.clear();
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::create(const std::string& target, bool force, std::string& error) {
  target_ = target;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = target + " is a directory";
      return false;
    }
    if (!force) {
      error = target + " exists (--force overwrites it)";
      return false;
    }
  }
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = dir + "." + name + ".part-XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error = "cannot write " + target + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd_, 0644);
  temporary_ = pattern;
  return true;
}

bool OutputFile::write(const void* bytes, size_t size, std::string& error) {
  const auto* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t w = ::write(fd_, p, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = "cannot write " + target_ + ": " + std::strerror(w < 0 ? errno : ENOSPC);
      return false;
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

bool OutputFile::close(std::string& error) {
  if (fd_ < 0) return true;
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    error = "cannot write " + target_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (!close(error)) return false;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = "cannot write " + target_ + ": " + std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

uint64_t OutputFile::size() const {
  struct stat st {};
  const std::string& path = committed_ ? target_ : temporary_;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace kelp::record
