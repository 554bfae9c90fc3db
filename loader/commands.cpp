// SPDX-License-Identifier: MIT
// kelp-loader's commands: build, new, info and extract.

#include "loader/commands.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <variant>

#include "console/cp437.h"
#include "files/published_file.h"
#include "loader/build_loader.h"
#include "loader/description.h"
#include "loader/loader_texts.h"
#include "music/module_header.h"
#include "packing/loader_resources.h"
#include "packing/packed_file.h"
#include "packing/resource_directory.h"
#include "packing/sauce.h"
#include "pictures/crunched_reader.h"
#include "screens/stored_screens.h"
#include "show/texts.h"
#include "tools/art_source.h"
#include "tools/gdm_layout.h"
#include "tools/input_file.h"

namespace kelp::loader {

namespace {

namespace fs = std::filesystem;
namespace res = loader_resources;

std::vector<uint8_t> read_bytes(const fs::path& file) {
  const std::string bytes = tools::read_input_file(file.string());
  return {bytes.begin(), bytes.end()};
}

std::string text_of(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// An intro file and its directory.
struct Intro {
  fs::path file;
  std::vector<uint8_t> bytes;
  std::vector<directory::Entry> entries;

  explicit Intro(const fs::path& path) : file(path), bytes(read_bytes(path)) {
    auto read = directory::read(bytes);
    if (const auto* why = std::get_if<std::string>(&read))
      throw std::runtime_error(file.string() + ": not an intro file: " + *why);
    entries = std::get<std::vector<directory::Entry>>(std::move(read));
    if (entries.size() < 2 || entries[0].name != driver_block::file_name)
      throw std::runtime_error(file.string() + ": not an intro file: the directory lists no driver and module");
  }
  std::span<const uint8_t> find(std::string_view name) const { return directory::find(bytes, entries, name); }
  const directory::Entry& module() const { return entries[1]; }
  std::span<const uint8_t> module_bytes() const { return std::span(bytes).subspan(module().offset, module().length); }
};

// One picture as the intro carries it, or the compiled-in one; a palette or a font only
// of the size the program takes.
struct PictureInFile {
  art::Picture cells;
  bool own = false, ice = false;
  std::span<const uint8_t> palette, font;
};

PictureInFile picture_in_file(const Intro& intro, std::string_view name, const CrunchedScreen& compiled_in) {
  PictureInFile p;
  auto record = intro.find(res::screen(name));
  p.own = !record.empty();
  if (!p.own) record = compiled_in.record;
  try {
    p.cells = pictures::read_crunched(record);
  } catch (const pictures::PictureError& e) {
    throw std::runtime_error(intro.file.string() + ": " + res::screen(name) + ": " + e.what());
  }
  p.ice = !intro.find(res::ice(name)).empty();
  p.palette = intro.find(res::palette(name));
  if (p.palette.size() != res::palette_size) p.palette = {};
  p.font = intro.find(res::font(name));
  if (p.font.size() != res::font_size) p.font = {};
  return p;
}

std::vector<std::string> carried_lines(const Intro& intro, std::string_view name, std::vector<std::string> fallback) {
  const auto bytes = intro.find(name);
  return bytes.empty() ? fallback : split_lines(text_of(bytes));
}

std::vector<std::string> compiled_in_credits() { return {texts::credit_lines.begin(), texts::credit_lines.end()}; }

std::string module_title(std::span<const uint8_t> module) {
  if (module.size() < gdm::header::size) return "";
  std::string title(reinterpret_cast<const char*>(module.data()) + gdm::header::title, gdm::header::text_width);
  title.resize(title.find_last_not_of(std::string(" \0", 2)) + 1);
  return cp437::to_utf8_text(title);
}

std::string toml_string(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string date_of(const std::string& yyyymmdd) {
  if (yyyymmdd.size() != 8) return "1995-08-20";
  return yyyymmdd.substr(0, 4) + "-" + yyyymmdd.substr(4, 2) + "-" + yyyymmdd.substr(6, 2);
}

std::string lines_file(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += cp437::to_utf8_text(line) + "\n";
  return out;
}

// The picture's cells as a BIN, and as an XBin where the palette, the font or the colour
// mode needs one to be kept.
std::string bin_of(const art::Picture& p) {
  std::string out;
  for (const auto& row : p.rows)
    for (int c = 0; c < p.width; ++c) {
      const art::Cell cell = c < static_cast<int>(row.size()) ? row[static_cast<size_t>(c)] : pictures::blank_cell;
      out += static_cast<char>(cell.character);
      out += static_cast<char>(cell.attribute);
    }
  return out;
}

std::string xbin_of(const PictureInFile& p) {
  std::string out = "XBIN\x1a";
  out += static_cast<char>(p.cells.width);
  out += static_cast<char>(0);
  out += static_cast<char>(p.cells.height);
  out += static_cast<char>(0);
  out += static_cast<char>(16);
  out += static_cast<char>((!p.palette.empty() ? 0x01 : 0) | (!p.font.empty() ? 0x02 : 0) | (p.ice ? 0x08 : 0));
  if (!p.palette.empty()) out += text_of(p.palette);
  if (!p.font.empty()) out += text_of(p.font);
  return out + bin_of(p.cells);
}

// Without --force nothing that exists is replaced, even a file that appears while the outputs
// are written.
files::Replace replacing(bool force) { return force ? files::Replace::regular_files : files::Replace::never; }

// The folder `kelp-loader build` takes back: the pictures, texts, module and description.
// `with_bin`: each picture also as a BIN, the one form that keeps every cell.
std::vector<files::Output> source_folder(const Intro& intro, const fs::path& dir, bool with_bin) {
  std::vector<files::Output> outputs;
  const auto record = sauce::find(intro.bytes);
  const auto out = [&](const std::string& name, std::string bytes) {
    outputs.push_back({(dir / name).string(), std::move(bytes), false});
  };
  std::string pictures_keys;
  for (const auto& [name, file, compiled_in] : {std::tuple{res::opening, "opening", &opening_screen},
                                                std::tuple{res::backdrop, "backdrop", &backdrop_screen}}) {
    const PictureInFile p = picture_in_file(intro, name, *compiled_in);
    const std::string stem = file;
    if (with_bin) out(stem + ".bin", bin_of(p.cells));
    const auto art = art::write_source(p.cells, "The " + stem + " picture, taken out of an intro file.");
    std::string source = stem + ".bin";
    if (!art && !with_bin) out(source, bin_of(p.cells));
    if (art) {
      out(stem + ".art", *art);
      source = stem + ".art";
    }
    if (p.ice || !p.palette.empty() || !p.font.empty()) {
      out(stem + ".xb", xbin_of(p));
      source = stem + ".xb";
    }
    pictures_keys += stem + " = " + toml_string(source) + "\n";
  }
  out("credits.txt", lines_file(carried_lines(intro, res::credits, compiled_in_credits())));
  out("end.txt", lines_file(carried_lines(intro, res::end_screen, texts::end_screen_rows())));
  std::string module_file = intro.module().name;
  for (char& c : module_file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  out(module_file, text_of(intro.module_bytes()));

  std::string toml = "# A loader's description: kelp-loader build " + (dir / "loader.toml").filename().string() +
                     " -o FILE\n# Paths are relative to this file's folder.\n";
  toml += "title = " + toml_string(cp437::to_utf8_text(record ? record->title : "")) + "    # 35 characters at most\n";
  toml += "author = " + toml_string(cp437::to_utf8_text(record ? record->author : "")) + "    # 20 at most\n";
  toml += "group = " + toml_string(cp437::to_utf8_text(record ? record->group : "")) + "    # 20 at most\n";
  toml += "date = " + date_of(record ? record->date : "") + "\n";
  toml +=
      "# Pictures: .ans, .bin, .xb or .art, 80 columns wide; one taller than 25 rows needs\n"
      "# opening_first_row or backdrop_first_row, the first of the 25 rows shown.\n";
  toml += pictures_keys;
  toml += "credits = \"credits.txt\"    # exactly 15 lines, 80 columns at most each\n";
  toml += "end_screen = \"end.txt\"    # 25 rows and 80 columns at most\n";
  toml += "module = " + toml_string(module_file) + "    # a GDM module\n";
  out("loader.toml", toml);
  return outputs;
}

void write_folder(const std::vector<files::Output>& outputs, const fs::path& dir, bool force) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw std::runtime_error(dir.string() + ": cannot make the folder: " + error.message());
  files::write_files_whole(outputs, replacing(force));
}

std::string picture_line(const PictureInFile& p) {
  std::string line = std::to_string(p.cells.width) + "x" + std::to_string(p.cells.height) + ", " +
                     (p.own ? "its own" : "the compiled-in one") + ", " +
                     (p.ice ? "iCE colours (bright backgrounds)" : "16 colours with blinking");
  if (!p.palette.empty()) line += ", own palette";
  if (!p.font.empty()) line += ", own font";
  return line;
}

}  // namespace

void build_command(const fs::path& description, const fs::path& output, bool force, const fs::path& intro,
                   std::ostream& notes) {
  const Description d = read_description(description);
  const auto intro_bytes = read_bytes(intro);
  const Built built = build_loader(d, intro_bytes, intro.string());
  for (const std::string& warning : built.warnings) notes << warning << "\n";
  const std::vector<files::Output> outputs = {{output.string(), text_of(built.bytes), true}};
  files::write_files_whole(outputs, replacing(force));
}

void new_command(const fs::path& dir, bool force, const fs::path& intro) {
  write_folder(source_folder(Intro(intro), dir, false), dir, force);
}

void extract_command(const fs::path& file, const fs::path& dir, bool force) {
  write_folder(source_folder(Intro(file), dir, true), dir, force);
}

void web_command(const fs::path& file, const fs::path& dir, bool force, const fs::path& page) {
  const Intro intro(file);
  constexpr std::string_view loader_file = "kelp-loader.bin";
  std::vector<files::Output> outputs;
  for (const char* name : {"index.html", "kelp-page.js", "kelp-audio-worklet.js", "kelp-intro.js", "kelp-intro.wasm"}) {
    const fs::path from = page / name;
    if (!fs::is_regular_file(from))
      throw std::runtime_error(from.string() +
                               ": the page is not built there (scripts/web.sh builds it; --page names another)");
    std::string bytes = tools::read_input_file(from.string());
    if (std::string_view(name) == "index.html") {
      // The page plays the file its folder names.
      const size_t head_end = bytes.find("</head>");
      if (head_end == std::string::npos) throw std::runtime_error(from.string() + ": no </head> in the page");
      bytes.insert(head_end, "<meta name=\"kelp-loader\" content=\"" + std::string(loader_file) + "\">\n");
    }
    outputs.push_back({(dir / name).string(), std::move(bytes), false});
  }
  outputs.push_back({(dir / loader_file).string(), text_of(intro.bytes), false});
  write_folder(outputs, dir, force);
}

void info_command(const fs::path& file, std::ostream& out) {
  const Intro intro(file);
  out << file.string() << ": an intro of " << intro.bytes.size() << " bytes\n";
  if (const auto record = sauce::find(intro.bytes))
    out << "SAUCE: title \"" << cp437::to_utf8_text(record->title) << "\", author \""
        << cp437::to_utf8_text(record->author) << "\", group \"" << cp437::to_utf8_text(record->group) << "\", date "
        << date_of(record->date) << "\n";
  out << "directory:\n";
  for (const auto& e : intro.entries) {
    char line[96];
    std::snprintf(line, sizeof line, "  %-12s at %10u, %9u bytes\n", tools::printable(e.name).c_str(), e.offset,
                  e.length);
    out << line;
  }
  const auto module = intro.module_bytes();
  out << "module: " << intro.module().name << ", \"" << module_title(module) << "\", " << count_channels(module)
      << " channels, " << (module.size() > gdm::header::order_last ? module[gdm::header::order_last] + 1 : 0)
      << " orders\n";
  out << "opening: " << picture_line(picture_in_file(intro, res::opening, opening_screen)) << "\n";
  out << "backdrop: " << picture_line(picture_in_file(intro, res::backdrop, backdrop_screen)) << "\n";
  const bool own_credits = !intro.find(res::credits).empty(), own_end = !intro.find(res::end_screen).empty();
  out << "credit lines (" << (own_credits ? "its own" : "the compiled-in ones") << "):\n";
  int number = 0;
  for (const std::string& line : carried_lines(intro, res::credits, compiled_in_credits()))
    out << "  " << ++number << ": " << cp437::to_utf8_text(line) << "\n";
  out << "end screen: " << (own_end ? "its own, " : "the compiled-in one, ")
      << carried_lines(intro, res::end_screen, texts::end_screen_rows()).size() << " rows\n";
}

}  // namespace kelp::loader
