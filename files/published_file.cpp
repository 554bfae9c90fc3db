// SPDX-License-Identifier: MIT
// Temporary names beside their targets keep the final rename on one file system; renameat2
// makes that rename refuse to replace, or swap so that a later failure can swap back.

#include "files/published_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <utility>

#include "files/write_all.h"

namespace kelp::files {

namespace {

std::string failure(const std::string& target, int err) { return "cannot write " + target + ": " + std::strerror(err); }

// An output's own vocabulary: the programs that may refuse to replace take --force.
std::string refused(const std::string& target) { return target + " exists (--force overwrites it)"; }

const char* kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// A new file's mode as open(2) would make it: read each time, as the umask may change.
mode_t file_mode(bool executable) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return (executable ? 0777 : 0666) & ~mask;
}

// "dir/" and "name" of a path; trailing slashes of a folder's name are not part of it.
std::pair<std::string, std::string> split(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Empties and removes a folder of ours, one level deep as the outputs' folders are.
void remove_folder(const std::string& path) {
  if (DIR* d = ::opendir(path.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") ::unlink((path + "/" + name).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(path.c_str());
}

void remove_any(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode))
    remove_folder(path);
  else
    ::unlink(path.c_str());
}

// Parts named for `name` whose process is gone: a run killed before it could clean up.
void remove_stale_parts(const std::string& dir, const std::string& name) {
  const std::string prefix = "." + name + ".part-";
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    char* after = nullptr;
    const long pid = std::strtol(entry.c_str() + prefix.size(), &after, 10);
    if (pid <= 0 || after == nullptr || std::strncmp(after, "-", 1) != 0 || std::strlen(after) != 7) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(dir + entry);
  }
  ::closedir(d);
  for (const std::string& path : stale) remove_any(path);
}

// Whether what is at `where` (`st`), named `path` to the user, may be replaced by an output
// of this kind.
bool replaceable(const std::string& path, const std::string& where, const struct stat& st, Replace replace, bool folder,
                 const std::function<bool(const std::string&)>& ours, std::string& error) {
  if (folder) {
    if (!S_ISDIR(st.st_mode))
      return (error = "cannot write " + path + ": it is " + kind_of(st.st_mode) + ", not a directory"), false;
    DIR* d = ::opendir(where.c_str());
    if (d == nullptr) return (error = failure(path, errno)), false;
    bool empty = true, foreign = false;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      empty = false;
      struct stat entry {};
      if (!ours || !ours(name) || ::fstatat(::dirfd(d), e->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(entry.st_mode))
        foreign = true;
    }
    ::closedir(d);
    if (empty) return true;
    if (foreign) return (error = "cannot write " + path + ": it holds files of other kinds; it is not replaced"), false;
  } else if (!S_ISREG(st.st_mode)) {
    return (error = "cannot write " + path + ": it is " + kind_of(st.st_mode) + ", not a regular file"), false;
  }
  if (replace == Replace::never) return (error = refused(path)), false;
  return true;
}

bool check_target(const std::string& path, Replace replace, bool folder,
                  const std::function<bool(const std::string&)>& ours, std::string& error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    return (error = failure(path, errno)), false;
  }
  return replaceable(path, path, st, replace, folder, ours, error);
}

bool sync_folder(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      replace_(other.replace_),
      folder_(other.folder_),
      ours_(std::move(other.ours_)),
      executable_(other.executable_),
      fd_(std::exchange(other.fd_, -1)),
      done_(other.done_),
      published_(other.published_) {}

PendingOutput::~PendingOutput() { discard(); }

bool PendingOutput::create_file(const std::string& target, Replace replace, std::string& error, bool executable) {
  executable_ = executable;
  return create(target, replace, false, error);
}

bool PendingOutput::create_folder(const std::string& target, Replace replace,
                                  std::function<bool(const std::string&)> ours, std::string& error) {
  ours_ = std::move(ours);
  return create(target, replace, true, error);
}

bool PendingOutput::create(const std::string& target, Replace replace, bool folder, std::string& error) {
  discard();
  target_ = target;
  // "frames/" names the folder itself: a link of that name is refused, not followed.
  while (folder && target_.size() > 1 && target_.back() == '/') target_.pop_back();
  replace_ = replace;
  folder_ = folder;
  done_ = Done::no;
  published_ = false;
  if (!check_target(target_, replace, folder, ours_, error)) return false;
  const auto [dir, name] = split(target_);
  remove_stale_parts(dir, name);
  std::string pattern = dir + "." + name + ".part-" + std::to_string(::getpid()) + "-XXXXXX";
  if (folder) {
    if (::mkdtemp(pattern.data()) == nullptr) return (error = failure(target_, errno)), false;
    temporary_ = pattern;
    if (::chmod(temporary_.c_str(), file_mode(true)) != 0) return (error = failure(target_, errno)), false;
    return true;
  }
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);  // O_EXCL: never through a planted link
  if (fd_ < 0) return (error = failure(target_, errno)), false;
  temporary_ = pattern;
  if (::fchmod(fd_, file_mode(executable_)) != 0) return (error = failure(target_, errno)), false;
  return true;
}

bool PendingOutput::write(const void* bytes, size_t size, std::string& error) {
  if (!write_all(fd_, bytes, size)) return (error = failure(target_, errno)), false;
  return true;
}

bool PendingOutput::add_to_folder(const std::string& name, const void* bytes, size_t size, std::string& error) {
  const int fd = ::open((temporary_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return (error = failure(target_, errno)), false;
  const bool ok = write_all(fd, bytes, size);
  const int err = errno;
  if (::close(fd) != 0 || !ok) return (error = failure(target_, ok ? errno : err)), false;
  return true;
}

uint64_t PendingOutput::size() const {
  struct stat st {};
  const std::string& path = published_ ? target_ : temporary_;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void PendingOutput::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!published_ && !temporary_.empty()) remove_any(temporary_);
  temporary_.clear();
}

bool PendingOutput::make_durable(std::string& error) {
  // A folder's files are many: one flush of their file system instead of one per file.
  bool ok = false;
  if (folder_) {
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = fd >= 0 && ::syncfs(fd) == 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  } else {
    ok = ::fsync(fd_) == 0;
  }
  if (!ok) return (error = failure(target_, errno)), false;
  if (fd_ >= 0 && ::close(fd_) != 0) {
    fd_ = -1;
    return (error = failure(target_, errno)), false;
  }
  fd_ = -1;
  return true;
}

bool PendingOutput::place(std::string& error) {
  const char* from = temporary_.c_str();
  const char* to = target_.c_str();
  if (replace_ == Replace::never && !folder_) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return (done_ = Done::renamed), true;
    if (errno == EEXIST) return (error = refused(target_)), false;
    if (errno != EINVAL) return (error = failure(target_, errno)), false;
    // A file system without renameat2's flags: a link refuses to replace as well.
    if (::link(from, to) != 0) {
      if (errno == EEXIST) return (error = refused(target_)), false;
      return (error = failure(target_, errno)), false;
    }
    ::unlink(from);
    temporary_ = target_;
    return (done_ = Done::renamed), true;
  }
  // Replacing, or a folder (an empty one may stand in its place): swapped, so that what
  // was there can be checked once it can no longer change, and put back if need be.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return (done_ = Done::renamed), true;
    if (errno != EEXIST && errno != EINVAL) return (error = failure(target_, errno)), false;
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
      done_ = Done::exchanged;
      struct stat st {};
      if (::lstat(from, &st) != 0 || !replaceable(target_, temporary_, st, replace_, folder_, ours_, error)) {
        if (error.empty()) error = failure(target_, errno);
        undo_place();
        return false;
      }
      return true;
    }
    if (errno == EINVAL) {
      // A file system without renameat2's flags: checked, then renamed over, with no way back.
      if (!check_target(target_, replace_, folder_, ours_, error)) return false;
      if (::rename(from, to) != 0) return (error = failure(target_, errno)), false;
      temporary_ = target_;
      return (done_ = Done::renamed), true;
    }
    if (errno != ENOENT) return (error = failure(target_, errno)), false;
    // The target went away between the two: try a plain rename once more.
  }
  return (error = failure(target_, EAGAIN)), false;
}

void PendingOutput::undo_place() {
  if (done_ == Done::exchanged)
    ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
  else if (done_ == Done::renamed && temporary_ != target_)
    ::rename(target_.c_str(), temporary_.c_str());
  else if (done_ == Done::renamed)
    ::unlink(target_.c_str());  // linked: the name is ours alone
  done_ = Done::no;
}

void PendingOutput::remove_replaced() {
  if (done_ == Done::exchanged) remove_any(temporary_);  // what was there before
  published_ = true;
  temporary_.clear();
}

bool publish(const std::vector<PendingOutput*>& outputs, std::string& error) {
  bool ok = true;
  for (PendingOutput* out : outputs)
    if (ok && !out->make_durable(error)) ok = false;
  size_t placed = 0;
  for (; ok && placed < outputs.size(); ++placed)
    if (!outputs[placed]->place(error)) ok = false;
  if (!ok) {
    if (placed > 0) --placed;  // the one that failed put itself back
    while (placed > 0) outputs[--placed]->undo_place();
    for (PendingOutput* out : outputs) out->discard();
    return false;
  }
  std::set<std::string> dirs;
  for (PendingOutput* out : outputs) {
    out->remove_replaced();
    dirs.insert(split(out->target()).first);
  }
  for (const std::string& dir : dirs) sync_folder(dir);  // the renames themselves
  return true;
}

void write_files_whole(const std::vector<Output>& outputs, Replace replace) {
  std::vector<PendingOutput> pending(outputs.size());
  std::vector<PendingOutput*> all;
  std::string error;
  for (size_t i = 0; i < outputs.size(); ++i) {
    const Output& out = outputs[i];
    if (!pending[i].create_file(out.path, replace, error, out.executable) ||
        !pending[i].write(out.bytes.data(), out.bytes.size(), error))
      throw std::runtime_error(error);
    all.push_back(&pending[i]);
  }
  if (!publish(all, error)) throw std::runtime_error(error);
}

}  // namespace kelp::files
