// SPDX-License-Identifier: MIT
// The pictures and texts a loader built from a group's files carries, found through the
// resource directory at the end of the program's own file. Nothing in the file is
// trusted: whatever does not check out is left to the compiled-in pieces.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <variant>

#include "music/embedded_resources.h"
#include "packing/loader_resources.h"
#include "packing/resource_directory.h"
#include "screens/crunched_screen.h"

namespace kelp {

CarriedPieces carried_pieces;

namespace {

namespace res = loader_resources;
constexpr size_t screen_columns = 80, screen_rows = 25;

// The file mapped for reading: only the pages of the directory and of the pieces are read.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* at = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (at != MAP_FAILED) bytes_ = {static_cast<const uint8_t*>(at), static_cast<size_t>(st.st_size)};
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (!bytes_.empty()) ::munmap(const_cast<uint8_t*>(bytes_.data()), bytes_.size());
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const uint8_t> bytes_;
};

std::optional<CarriedPicture> picture(std::span<const uint8_t> file, const std::vector<directory::Entry>& entries,
                                      std::string_view name) {
  const auto record = directory::find(file, entries, res::screen(name));
  const CrunchedScreen screen{record};
  if (record.size() <= CrunchedScreen::header_bytes ||
      screen.length() != record.size() - CrunchedScreen::header_bytes || screen.width() != screen_columns ||
      screen.height() < 1 || screen.height() > screen_rows)
    return std::nullopt;
  CarriedPicture p;
  p.record.assign(record.begin(), record.end());
  const auto ice = directory::find(file, entries, res::ice(name));
  p.ice = ice.size() == 1 && ice[0] == 1;
  const auto palette = directory::find(file, entries, res::palette(name));
  if (palette.size() == res::palette_size &&
      std::all_of(palette.begin(), palette.end(), [](uint8_t level) { return level < 64; })) {
    p.palette.emplace();
    std::copy(palette.begin(), palette.end(), p.palette->begin());
  }
  const auto font = directory::find(file, entries, res::font(name));
  if (font.size() == res::font_size) p.font.assign(font.begin(), font.end());
  return p;
}

// Code page 437 lines ended by CR LF, each within the screen's width.
std::optional<std::vector<std::string>> lines(std::span<const uint8_t> bytes, size_t most) {
  if (bytes.empty()) return std::nullopt;
  std::vector<std::string> out;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out.push_back(std::move(line));
      line.clear();
      ++i;
    } else if (bytes[i] == '\r' || bytes[i] == '\n') {
      return std::nullopt;
    } else {
      line.push_back(static_cast<char>(bytes[i]));
    }
    if (line.size() > screen_columns || out.size() > most) return std::nullopt;
  }
  if (!line.empty()) return std::nullopt;  // the last line has its end too
  return out;
}

}  // namespace

CarriedPieces read_carried_pieces(const std::string& program_file) {
  CarriedPieces pieces;
  if (program_file.empty()) return pieces;
  const MappedFile mapped(program_file);
  const auto file = mapped.bytes();
  const auto read = directory::read(file);
  const auto* entries = std::get_if<std::vector<directory::Entry>>(&read);
  if (entries == nullptr || entries->size() <= 2) return pieces;  // the intro's own file: two entries
  pieces.opening = picture(file, *entries, res::opening);
  pieces.backdrop = picture(file, *entries, res::backdrop);
  if (const auto credits = lines(directory::find(file, *entries, res::credits), 15); credits && credits->size() == 15) {
    pieces.credit_lines.emplace();
    std::copy(credits->begin(), credits->end(), pieces.credit_lines->begin());
  }
  pieces.end_screen = lines(directory::find(file, *entries, res::end_screen), screen_rows);
  return pieces;
}

}  // namespace kelp
