// SPDX-License-Identifier: MIT
// The engine_* calls in the original's shape, over whichever engine is installed.

#include "music/music_engine.h"

#include <algorithm>

#include "console/machine.h"

namespace kelp {

namespace {
NoCardEngine no_card;
MusicEngine* engine = &no_card;
constexpr uint8_t unused_pan = 255;
}  // namespace

void install_music_engine(MusicEngine* e) { engine = e != nullptr ? e : &no_card; }

int16_t count_channels(const ModuleHeader& header) {
  int16_t count = 0;
  for (int i = 1; i <= ModuleHeader::channels; ++i)
    if (header.pan(i) != unused_pan) ++count;
  return count;
}

int16_t count_channels(std::span<const uint8_t> module) {
  ModuleHeader header;
  header.bytes.fill(unused_pan);
  std::copy_n(module.begin(), std::min(module.size(), header.bytes.size()), header.bytes.begin());
  return count_channels(header);
}

int16_t engine_load_driver(const std::string& file_name, int32_t& offset, int16_t& rate, int16_t& buffer_size,
                           int16_t& port, int16_t& irq, int16_t& dma) {
  const DriverLoad r = engine->load_driver(file_name, offset, {rate, buffer_size, port, irq, dma});
  // The driver writes back what it detected, as the original does through its arguments.
  rate = r.settings.rate;
  buffer_size = r.settings.buffer_size;
  port = r.settings.port;
  irq = r.settings.irq;
  dma = r.settings.dma;
  return r.status;
}
void engine_load_module(int16_t& handle, int32_t& offset, int16_t& status, ModuleHeader& header) {
  const ModuleLoad r = engine->load_module(handle, offset);
  status = r.status;
  if (r.header_read) header = r.header;
}
// What the engine does from here on is heard: in real time it happens no sooner than its
// machine time.
int32_t engine_start_output(int16_t& channels, int16_t& boost) {
  machine().catch_up_with_host();
  return engine->start_output(channels, boost);
}
void engine_start_music() {
  machine().catch_up_with_host();
  engine->start_music();
}
int16_t engine_set_volume(int16_t& volume) {
  machine().catch_up_with_host();
  return engine->set_volume(volume);
}
void engine_stop_music() {
  machine().catch_up_with_host();
  engine->stop_music();
}
void engine_stop_output() {
  machine().catch_up_with_host();
  engine->stop_output();
}
void engine_unload_module() { engine->unload_module(); }
void engine_free_driver() { engine->free_driver(); }

}  // namespace kelp
