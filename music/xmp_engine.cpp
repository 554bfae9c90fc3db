#include "music/xmp_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "packing/packed_file.h"

namespace kelp {

namespace {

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

uint32_t u32(const std::vector<char>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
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
  size = 157;
  const uint32_t orders = u32(header, 118), order_count = static_cast<uint8_t>(header[122]) + 1u;
  const uint32_t patterns = u32(header, 123), pattern_count = static_cast<uint8_t>(header[127]) + 1u;
  const uint32_t sample_headers = u32(header, 128);
  const uint32_t sample_data = u32(header, 132), sample_count = static_cast<uint8_t>(header[136]) + 1u;
  size = std::max<size_t>(size, size_t{orders} + order_count);
  size = std::max<size_t>(size, size_t{sample_headers} + 62u * sample_count);
  size = std::max<size_t>(size, size_t{u32(header, 137)} + u32(header, 141));  // message
  std::vector<char> word;
  size_t at = patterns;
  for (uint32_t p = 0; p < pattern_count; ++p) {
    if (!read_exactly(fd, base + static_cast<off_t>(at), 2, word)) return false;
    const size_t length = static_cast<uint8_t>(word[0]) | static_cast<size_t>(static_cast<uint8_t>(word[1])) << 8;
    if (length < 2) return false;
    at += length;
  }
  size = std::max(size, at);
  std::vector<char> headers;
  if (!read_exactly(fd, base + static_cast<off_t>(sample_headers), 62u * sample_count, headers)) return false;
  size_t data = sample_data;
  for (uint32_t s = 0; s < sample_count; ++s) data += u32(headers, 62u * s + 45);
  size = std::max(size, data);
  return size <= module_size_limit;
}

}  // namespace

XmpEngine::~XmpEngine() { free_driver(); }

DriverLoad XmpEngine::load_driver(const std::string& file_name, int32_t offset, DriverSettings asked) {
  if (driver_loaded_) return {0, found_};
  const int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {static_cast<int16_t>(dos_error(errno) + dos_open_offset), asked};
  if (offset < 0) {
    ::close(fd);
    return {25 + dos_open_offset, asked};  // seek error on the first positioning
  }
  std::vector<char> block;
  const bool read = read_exactly(fd, offset, driver_block::size, block);
  ::close(fd);
  if (!read) return {dos_read_fault, asked};  // the file ends before the driver does
  if (std::string_view(block.data(), driver_block::signature.size()) != driver_block::signature)
    return {dos_invalid_format, asked};

  // The card: an audio device that SDL can open.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return {no_card, asked};
  sdl_audio_ = true;
  constexpr int rate = 44'100, frames = 1024;
  static_assert(frames * 1000 / rate < 30, "the device buffer stays under 30 ms, so the fade is heard in step");
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = frames;
  want.callback = &XmpEngine::callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained_, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_ = false;
    return {no_card, asked};
  }
  renderer_ = std::make_unique<SoundRenderer>(mode_, obtained_.freq);
  renderer_->set_volume(volume_);
  if (!renderer_->ready()) {
    free_driver();
    return {9, asked};  // no memory for the output buffer
  }
  // What detection would report for a card at the usual settings.
  found_ = {asked.rate, asked.buffer_size, 0x220, 7, 1};
  driver_loaded_ = true;
  return {0, found_};
}

ModuleLoad XmpEngine::load_module(int16_t handle, int32_t offset) {
  if (!driver_loaded_) return {no_card};
  if (module_loaded_) unload_module();
  std::vector<char> head;
  if (offset < 0 || !read_exactly(handle, offset, 157, head))
    return {errno == EBADF ? static_cast<int16_t>(6) : dos_read_fault};
  ModuleLoad result{0, true};
  std::memcpy(result.header.bytes.data(), head.data(), result.header.bytes.size());
  if (std::memcmp(head.data(), "GDM\xFE", 4) != 0 || std::memcmp(head.data() + 71, "GMFS", 4) != 0) {
    result.status = bad_module;
    return result;
  }
  size_t size = 0;
  if (!module_size(handle, offset, head, size) || !read_exactly(handle, offset, size, module_bytes_)) {
    result.status = dos_read_fault;  // the module ends before its own positions do
    return result;
  }
  SDL_LockAudioDevice(device_);
  const int loaded = renderer_->load(module_bytes_);
  SDL_UnlockAudioDevice(device_);
  if (loaded != 0) {
    result.status = loaded == -XMP_ERROR_SYSTEM ? no_memory : bad_module;
    return result;
  }
  module_loaded_ = true;
  return result;
}

int32_t XmpEngine::start_output(int16_t /*channels*/, int16_t /*boost*/) {
  if (!driver_loaded_) return 0;
  if (!output_started_) {
    output_started_ = true;
    SDL_PauseAudioDevice(device_, 0);  // silence until the music starts
  }
  return obtained_.freq;
}

void XmpEngine::start_music() {
  if (!module_loaded_) return;
  SDL_LockAudioDevice(device_);
  renderer_->start();
  SDL_UnlockAudioDevice(device_);
}

int16_t XmpEngine::set_volume(int16_t volume) {
  if (volume != 255) volume_ = std::clamp<int>(volume, 0, 64);
  if (renderer_) renderer_->set_volume(volume_);
  return static_cast<int16_t>(volume_);
}

void XmpEngine::stop_music() {
  if (!renderer_) return;
  SDL_LockAudioDevice(device_);
  renderer_->stop();
  SDL_UnlockAudioDevice(device_);
}

void XmpEngine::stop_output() {
  if (!output_started_) return;
  SDL_PauseAudioDevice(device_, 1);
  output_started_ = false;
}

void XmpEngine::unload_module() {
  if (!module_loaded_) return;
  SDL_LockAudioDevice(device_);
  renderer_->release();
  module_loaded_ = false;
  SDL_UnlockAudioDevice(device_);
  module_bytes_.clear();
}

void XmpEngine::free_driver() {
  if (device_ != 0) {
    stop_output();
    unload_module();
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  renderer_.reset();
  if (sdl_audio_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_ = false;
  }
  driver_loaded_ = false;
}

void XmpEngine::callback(void* self, Uint8* stream, int len) {
  // The device lock is held here: the show's thread reaches the renderer only under it.
  static_cast<XmpEngine*>(self)->renderer_->render(reinterpret_cast<int16_t*>(stream),
                                                   static_cast<size_t>(len) / (2 * sizeof(int16_t)));
}

}  // namespace kelp
