// SPDX-License-Identifier: MIT
// Checking a group's files and putting them together through the packer.

#include "loader/build_loader.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include "loader/loader_texts.h"
#include "modules/conversion.h"
#include "packing/loader_resources.h"
#include "packing/packed_file.h"
#include "packing/resource_directory.h"
#include "pictures/read_picture.h"
#include "tools/cruncher.h"
#include "tools/input_file.h"
#include "tools/pack.h"

namespace kelp::loader {

namespace {

constexpr std::array<uint8_t, 2> faded_colours = {1, 2};  // the credit lines' and the wipe's DAC entries

std::string size_of(const art::Picture& p) { return std::to_string(p.width) + "x" + std::to_string(p.height); }

// The 25 rows the intro shows, from `first_row` (counted from 1) of a taller picture.
art::Picture window(const art::Picture& p, const std::filesystem::path& file, std::optional<int> first_row,
                    const std::string& key) {
  if (p.width != screen_columns)
    throw std::runtime_error(file.string() + ": the picture is " + size_of(p) +
                             " (columns x rows); the intro shows pictures 80 columns wide");
  if (!first_row) {
    if (p.height > screen_rows)
      throw std::runtime_error(file.string() + ": the picture is " + size_of(p) +
                               " (columns x rows), taller than the screen's 25 rows: give " + key +
                               " to choose the rows shown");
    return p;
  }
  const int last_first = std::max(p.height - screen_rows + 1, 1);
  if (*first_row > last_first)
    throw std::runtime_error(file.string() + ": the picture is " + size_of(p) + " (columns x rows): " + key + " " +
                             std::to_string(*first_row) + " is past its last possible first row, " +
                             std::to_string(last_first));
  art::Picture shown = p;
  shown.rows.assign(p.rows.begin() + (*first_row - 1),
                    p.rows.begin() + std::min(*first_row - 1 + screen_rows, p.height));
  shown.height = static_cast<int>(shown.rows.size());
  return shown;
}

bool blank_glyph(uint8_t c) { return c == 0x00 || c == 0x20 || c == 0xFF; }

// The fades change colours 1 and 2, and the credit lines are written over row 22.
void backdrop_warnings(const art::Picture& p, bool ice, const std::filesystem::path& file,
                       std::vector<std::string>& warnings) {
  int faded = 0, on_credit_row = 0;
  std::string first_faded, first_on_row;
  for (size_t r = 0; r < p.rows.size(); ++r)
    for (size_t c = 0; c < p.rows[r].size(); ++c) {
      const art::Cell cell = p.rows[r][c];
      const uint8_t fg = cell.attribute & 0x0F, bg = (cell.attribute >> 4) & (ice ? 0x0F : 0x07);
      const std::string where = "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1);
      const bool shows_fg = !blank_glyph(cell.character);
      if (std::find(faded_colours.begin(), faded_colours.end(), bg) != faded_colours.end() ||
          (shows_fg && std::find(faded_colours.begin(), faded_colours.end(), fg) != faded_colours.end())) {
        if (faded++ == 0) first_faded = where;
      }
      if (static_cast<int>(r) + 1 == credit_row && (shows_fg || bg != 0)) {
        if (on_credit_row++ == 0) first_on_row = where;
      }
    }
  if (faded > 0)
    warnings.push_back(file.string() + ": warning: " + std::to_string(faded) +
                       " cells use colour 1 or 2, which the credit lines and the wipe fade (first at " + first_faded +
                       ")");
  if (on_credit_row > 0)
    warnings.push_back(file.string() + ": warning: " + std::to_string(on_credit_row) +
                       " cells are drawn on row 22, where the credit lines are written (first at " + first_on_row +
                       ")");
}

void add_picture(pack::Contents& contents, std::string_view name, const std::filesystem::path& file,
                 std::optional<int> first_row, const std::string& key, bool backdrop,
                 std::vector<std::string>& warnings) {
  const pictures::Picture picture = pictures::read_picture(file.string());
  const art::Picture shown = window(picture.cells, file, first_row, key);
  if (backdrop) backdrop_warnings(shown, picture.ice, file, warnings);
  const auto record = art::crunch_record(shown);
  if (record.size() - 6 > 0xFFFF)
    throw std::runtime_error(file.string() + ": the picture does not fit in one crunched record");
  contents.extras.push_back({loader_resources::screen(name), record});
  if (picture.palette)
    contents.extras.push_back({loader_resources::palette(name), {picture.palette->begin(), picture.palette->end()}});
  if (picture.font) {
    if (picture.font->height != 16)
      throw std::runtime_error(file.string() + ": the font is " + std::to_string(picture.font->height) +
                               " lines high; the intro's text mode draws 16");
    contents.extras.push_back({loader_resources::font(name), picture.font->bits});
  }
  if (picture.ice) contents.extras.push_back({loader_resources::ice(name), {1}});
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string module_name(const std::filesystem::path& file) {
  std::string stem;
  for (const char c : file.stem().string()) {
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-') stem.push_back(u);
    if (stem.size() == 8) break;
  }
  return (stem.empty() ? std::string("MODULE") : stem) + ".GDM";
}

std::vector<uint8_t> read_module(const std::filesystem::path& file, std::vector<std::string>& warnings) {
  const std::string bytes = tools::read_input_file(file.string());
  std::vector<uint8_t> module;
  try {
    modules::Warnings dropped;
    module = modules::to_gdm({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, dropped);
    for (const auto& w : dropped) warnings.push_back(file.string() + ": " + w);
    pack::check_module(module);
  } catch (const std::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
  return module;
}

}  // namespace

std::vector<uint8_t> program_part(std::span<const uint8_t> intro_file, const std::string& intro) {
  const auto read = directory::read(intro_file);
  if (const auto* why = std::get_if<std::string>(&read)) throw std::runtime_error(intro + ": " + *why);
  const auto& entries = std::get<std::vector<directory::Entry>>(read);
  if (entries.empty() || entries[0].name != driver_block::file_name)
    throw std::runtime_error(intro + ": the directory does not begin with the driver");
  return {intro_file.begin(), intro_file.begin() + entries[0].offset};
}

Built build_loader(const Description& d, std::span<const uint8_t> intro_file, const std::string& intro) {
  Built built;
  pack::Contents contents;
  contents.title = d.title;
  contents.author = d.author;
  contents.group = d.group;
  contents.date = d.date;
  add_picture(contents, loader_resources::opening, d.opening, d.opening_first_row, "opening_first_row", false,
              built.warnings);
  add_picture(contents, loader_resources::backdrop, d.backdrop, d.backdrop_first_row, "backdrop_first_row", true,
              built.warnings);
  const auto credits = read_credits(d.credits);
  contents.extras.push_back(
      {std::string(loader_resources::credits), bytes_of(join_lines({credits.begin(), credits.end()}))});
  contents.extras.push_back(
      {std::string(loader_resources::end_screen), bytes_of(join_lines(read_end_screen(d.end_screen)))});
  const auto module = read_module(d.module, built.warnings);  // MOD and S3M converted to GDM
  built.bytes = pack::pack(program_part(intro_file, intro), module, module_name(d.module), contents);
  return built;
}

}  // namespace kelp::loader
