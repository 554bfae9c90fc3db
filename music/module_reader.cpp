// SPDX-License-Identifier: MIT
// The file side of loading: shared by the live engine and the recorder's, so both read
// exactly the same bytes and fail with the same codes.

#include "music/module_reader.h"

#include <fcntl.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "packing/packed_file.h"
#include "tools/gdm_layout.h"

namespace kelp {

namespace {

static_assert(ModuleHeader::size == gdm::header::size && ModuleHeader::pan_map_offset == gdm::header::pan_map &&
                  ModuleHeader::channels == gdm::header::channels,
              "the engine fills its header block by the GDM layout");

// The DOS error code nearest to a failed Linux file operation.
int16_t dos_error(int err) {
  switch (err) {
    case ENOENT:
      return 2;  // file not found
    case ENOTDIR:
      return 3;  // path not found
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EROFS:
      return 5;  // access denied
    case EBADF:
      return 6;  // invalid handle
    case ENOMEM:
      return 8;  // insufficient memory
    default:
      return 31;  // general failure
  }
}

std::span<const uint8_t> bytes_of(const std::vector<char>& b) {
  return {reinterpret_cast<const uint8_t*>(b.data()), b.size()};
}

bool read_exactly(int fd, off_t at, size_t n, std::vector<char>& out) {
  out.resize(n);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, out.data() + done, n - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// The module's extent, from the positions its header and sample headers hold.
bool module_size(int fd, off_t base, const std::vector<char>& header, size_t& size) {
  namespace h = gdm::header;
  const auto head = bytes_of(header);
  uint64_t end = h::size;
  for (const gdm::Placed& part : gdm::header_parts(head)) end = std::max(end, part.offset + part.length);
  std::vector<char> word;
  uint64_t at = le::u32_at(head, h::pattern_offset);
  for (uint32_t p = 0; p < head[h::pattern_last] + 1u; ++p) {
    if (at > module_size_limit || !read_exactly(fd, base + static_cast<off_t>(at), 2, word)) return false;
    const size_t length = le::u16_at(bytes_of(word), 0);
    if (length < 2) return false;
    at += length;
  }
  end = std::max(end, at);
  std::vector<char> headers;
  const uint64_t headers_at = le::u32_at(head, h::sample_header_offset);
  if (headers_at > module_size_limit || !read_exactly(fd, base + static_cast<off_t>(headers_at),
                                                      gdm::sample_header::size * (head[h::sample_last] + 1u), headers))
    return false;
  end = std::max(end, le::u32_at(head, h::sample_data_offset) + gdm::sample_data_length(bytes_of(headers)));
  size = static_cast<size_t>(end);
  return end <= module_size_limit;
}

}  // namespace

int16_t read_driver_block(const std::string& file_name, int32_t offset) {
  using namespace engine_status;
  const int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return static_cast<int16_t>(dos_error(errno) + dos_open_offset);
  if (offset < 0) {
    ::close(fd);
    return 25 + dos_open_offset;  // seek error on the first positioning
  }
  std::vector<char> block;
  const bool read = read_exactly(fd, offset, driver_block::size, block);
  ::close(fd);
  if (!read) return dos_read_fault;  // the file ends before the driver does
  if (std::string_view(block.data(), driver_block::signature.size()) != driver_block::signature)
    return dos_invalid_format;
  return 0;
}

ModuleLoad read_module(int handle, int32_t offset, std::vector<char>& bytes) {
  using namespace engine_status;
  std::vector<char> head;
  if (offset < 0) return {dos_read_fault};
  errno = 0;  // a file that ends early sets none: an earlier call's value must not be read
  if (!read_exactly(handle, offset, gdm::header::size, head))
    return {errno == EBADF ? static_cast<int16_t>(6) : dos_read_fault};
  ModuleLoad result{0, true};
  std::memcpy(result.header.bytes.data(), head.data(), result.header.bytes.size());
  if (!gdm::has_signatures(bytes_of(head))) {
    result.status = bad_module;
    return result;
  }
  size_t size = 0;
  if (!module_size(handle, offset, head, size) || !read_exactly(handle, offset, size, bytes))
    result.status = dos_read_fault;  // the module ends before its own positions do
  return result;
}

DriverSettings detected_card(DriverSettings asked) { return {asked.rate, asked.buffer_size, 0x220, 7, 1}; }

int16_t player_load_status(int xmp_result) {
  if (xmp_result == 0) return 0;
  return xmp_result == -XMP_ERROR_SYSTEM ? engine_status::no_memory : engine_status::bad_module;
}

}  // namespace kelp
