// SPDX-License-Identifier: MIT
// Reading loader.toml: fixed key names, so that scripts can write one, and every fault
// placed by line and column.

#include "loader/description.h"

#include <toml++/toml.h>

#include <cstdio>
#include <set>
#include <stdexcept>

#include "console/cp437.h"
#include "packing/sauce.h"
#include "tools/input_file.h"

namespace kelp::loader {

namespace {

std::string place(const std::filesystem::path& file, const toml::source_region& where) {
  return file.string() + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column);
}

[[noreturn]] void fail_at(const std::filesystem::path& file, const toml::node& node, const std::string& what) {
  throw std::runtime_error(place(file, node.source()) + ": " + what);
}

const toml::node& required(const std::filesystem::path& file, const toml::table& table, const std::string& key) {
  const toml::node* node = table.get(key);
  if (!node) throw std::runtime_error(file.string() + ": the key '" + key + "' is missing");
  return *node;
}

std::string text(const std::filesystem::path& file, const toml::node& node, const std::string& key) {
  const auto value = node.value<std::string>();
  if (!node.is_string() || !value) fail_at(file, node, "'" + key + "' must be a string");
  return *value;
}

// A SAUCE field: code page 437 and no longer than the record's field.
std::string sauce_field(const std::filesystem::path& file, const toml::table& table, const std::string& key,
                        size_t limit) {
  const toml::node& node = required(file, table, key);
  std::string bytes;
  try {
    bytes = cp437::from_utf8_text(text(file, node, key));
  } catch (const cp437::TextError& e) {
    // The string's column in the file, counted from the opening quote; exact unless an
    // escape sequence comes before it.
    const auto where = node.source().begin;
    const std::string what = e.what();
    throw std::runtime_error(file.string() + ":" + std::to_string(where.line) + ":" +
                             std::to_string(where.column + static_cast<unsigned>(e.column)) + ": '" + key +
                             "': " + what.substr(what.find(": ") + 2));
  }
  if (bytes.size() > limit)
    fail_at(file, node,
            "'" + key + "' has " + std::to_string(bytes.size()) + " characters, at most " + std::to_string(limit));
  return bytes;
}

std::filesystem::path path_of(const std::filesystem::path& file, const toml::table& table, const std::string& key) {
  const toml::node& node = required(file, table, key);
  const std::string name = text(file, node, key);
  if (name.empty()) fail_at(file, node, "'" + key + "' is empty");
  return file.parent_path() / name;
}

std::optional<int> first_row(const std::filesystem::path& file, const toml::table& table, const std::string& key) {
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  const auto value = node->value<int64_t>();
  if (!node->is_integer() || !value || *value < 1 || *value > 10000)
    fail_at(file, *node, "'" + key + "' must be a row number from 1");
  return static_cast<int>(*value);
}

}  // namespace

Description read_description(const std::filesystem::path& file) {
  const std::string source = tools::read_input_file(file.string());
  toml::table table;
  try {
    table = toml::parse(source, file.string());
  } catch (const toml::parse_error& e) {
    throw std::runtime_error(place(file, e.source()) + ": " + std::string(e.description()));
  }
  static const std::set<std::string> known = {
      "title",   "author",     "group", "date", "opening", "backdrop", "opening_first_row", "backdrop_first_row",
      "credits", "end_screen", "module"};
  for (const auto& [key, node] : table)
    if (!known.contains(std::string(key.str())))
      fail_at(file, node, "unknown key '" + tools::printable(key.str()) + "'");

  Description d;
  d.file = file;
  d.title = sauce_field(file, table, "title", sauce::title_size);
  d.author = sauce_field(file, table, "author", sauce::author_size);
  d.group = sauce_field(file, table, "group", sauce::group_size);
  const toml::node& date = required(file, table, "date");
  const auto day = date.value<toml::date>();
  if (!date.is_date() || !day || day->year > 9999) fail_at(file, date, "'date' must be a date such as 1995-08-20");
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04u%02u%02u", static_cast<unsigned>(day->year),
                static_cast<unsigned>(day->month), static_cast<unsigned>(day->day));
  d.date = digits;
  d.opening = path_of(file, table, "opening");
  d.backdrop = path_of(file, table, "backdrop");
  d.credits = path_of(file, table, "credits");
  d.end_screen = path_of(file, table, "end_screen");
  d.module = path_of(file, table, "module");
  d.opening_first_row = first_row(file, table, "opening_first_row");
  d.backdrop_first_row = first_row(file, table, "backdrop_first_row");
  return d;
}

}  // namespace kelp::loader
