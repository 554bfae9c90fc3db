// SPDX-License-Identifier: MIT
// The program and its data put together into the one file that is run.

#include "tools/pack.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "packing/packed_file.h"
#include "packing/resource_directory.h"
#include "packing/sauce.h"
#include "tools/gdm_layout.h"
#include "tools/little_endian.h"

namespace kelp::pack {

namespace {

using le::append_u32;
using le::u32_at;

void append_padded(std::vector<uint8_t>& out, const std::string& s, size_t width, char pad) {
  if (s.size() > width) throw std::runtime_error("field longer than " + std::to_string(width) + ": " + s);
  out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), width - s.size(), static_cast<uint8_t>(pad));
}

size_t find_offsets_block(const std::vector<uint8_t>& program) {
  const auto* tag = reinterpret_cast<const uint8_t*>(resource_offsets_tag);
  const size_t tag_size = sizeof resource_offsets_tag;
  size_t found = SIZE_MAX;
  for (auto it = program.begin(); (it = std::search(it, program.end(), tag, tag + tag_size)) != program.end(); ++it) {
    if (found != SIZE_MAX) throw std::runtime_error("the program holds its offsets block twice");
    found = static_cast<size_t>(it - program.begin());
  }
  if (found == SIZE_MAX || found + tag_size + 8 > program.size())
    throw std::runtime_error("the program holds no offsets block: is it the intro?");
  return found + tag_size;
}

void append_directory_entry(std::vector<uint8_t>& out, const std::string& name, uint32_t offset, uint32_t length) {
  append_padded(out, name, 12, '\0');
  append_u32(out, offset + 1);  // positions are 1-based
  append_u32(out, length);
}

[[noreturn]] void bad_module(const std::string& why) { throw std::runtime_error("the module " + why); }

// A part of the module that its header places at `offset` and `length` bytes long.
void expect_inside(const std::vector<uint8_t>& module, const char* what, uint64_t offset, uint64_t length) {
  if (offset < gdm::header::size || offset + length > module.size())
    bad_module(std::string("header places its ") + what + " outside the file (" + std::to_string(offset) + " + " +
               std::to_string(length) + " bytes, the file has " + std::to_string(module.size()) + ")");
}

}  // namespace

std::vector<uint8_t> offsets_block_alone() {
  std::vector<uint8_t> block(sizeof(ResourceOffsets), 0);
  std::copy(std::begin(resource_offsets_tag), std::end(resource_offsets_tag), block.begin());
  return block;
}

void check_module(const std::vector<uint8_t>& module) {
  if (module.size() > module_size_limit)
    bad_module("is larger than the engine's limit of " + std::to_string(module_size_limit >> 20) + " MiB");
  if (!gdm::has_signatures(module)) bad_module("is not a GDM module (no GDM signature)");
  namespace h = gdm::header;
  for (const gdm::Placed& part : gdm::header_parts(module)) expect_inside(module, part.what, part.offset, part.length);
  uint64_t at = u32_at(module, h::pattern_offset);
  for (uint32_t p = 0; p < module[h::pattern_last] + 1u; ++p) {
    expect_inside(module, "patterns", at, 2);
    const uint32_t length = le::u16_at(module, at);
    if (length < 2) bad_module("has a pattern of impossible length");
    expect_inside(module, "patterns", at, length);
    at += length;
  }
  const auto headers = std::span(module).subspan(u32_at(module, h::sample_header_offset),
                                                 gdm::sample_header::size * (module[h::sample_last] + 1u));
  expect_inside(module, "sample data", u32_at(module, h::sample_data_offset), gdm::sample_data_length(headers));
}

std::vector<uint8_t> pack(std::vector<uint8_t> program, const std::vector<uint8_t>& module,
                          const std::string& module_name, Layout* layout) {
  return pack(std::move(program), module, module_name, Contents{}, layout);
}

std::vector<uint8_t> pack(std::vector<uint8_t> program, const std::vector<uint8_t>& module,
                          const std::string& module_name, const Contents& contents, Layout* layout) {
  if (contents.extras.size() > directory::max_entries - 2)
    throw std::runtime_error("more resources than the directory can list");
  Layout l{};
  const size_t offsets_at = find_offsets_block(program);
  l.driver_offset = static_cast<uint32_t>(program.size());
  l.module_offset = l.driver_offset + driver_block::size;
  le::put_u32(program, offsets_at, l.driver_offset);
  le::put_u32(program, offsets_at + 4, l.module_offset);

  std::vector<uint8_t> out = std::move(program);
  out.insert(out.end(), driver_block::signature.begin(), driver_block::signature.end());
  out.insert(out.end(), driver_block::note.begin(), driver_block::note.end());
  out.resize(l.module_offset, 0);
  out.insert(out.end(), module.begin(), module.end());
  std::vector<uint32_t> extra_offsets;
  for (const Extra& extra : contents.extras) {
    extra_offsets.push_back(static_cast<uint32_t>(out.size()));
    out.insert(out.end(), extra.bytes.begin(), extra.bytes.end());
  }

  l.directory_offset = static_cast<uint32_t>(out.size());
  append_directory_entry(out, std::string(driver_block::file_name), l.driver_offset, driver_block::size);
  append_directory_entry(out, module_name, l.module_offset, static_cast<uint32_t>(module.size()));
  for (size_t i = 0; i < contents.extras.size(); ++i)
    append_directory_entry(out, contents.extras[i].name, extra_offsets[i],
                           static_cast<uint32_t>(contents.extras[i].bytes.size()));

  l.trailer_offset = static_cast<uint32_t>(out.size());
  append_padded(out, std::string(directory::trailer_tag), directory::trailer_tag.size(), '\0');
  out.push_back(static_cast<uint8_t>(2 + contents.extras.size()));
  append_u32(out, l.directory_offset + 1);

  l.eof_mark_offset = static_cast<uint32_t>(out.size());
  out.push_back(0x1A);

  l.sauce_offset = static_cast<uint32_t>(out.size());
  sauce::Record record;
  record.title = contents.title;
  record.author = contents.author;
  record.group = contents.group;
  record.date = contents.date;
  record.file_size = l.eof_mark_offset;  // the file's length in front of the end-of-file mark
  record.type_info = {80, 25, 0, 0};
  const auto encoded = sauce::encode(record);
  out.insert(out.end(), encoded.begin(), encoded.end());
  l.total = static_cast<uint32_t>(out.size());
  if (layout) *layout = l;
  return out;
}

}  // namespace kelp::pack
