// SPDX-License-Identifier: MIT
#pragma once
// What kelp-loader's commands do, apart from reading the command line.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace kelp::loader {

// Each throws std::runtime_error with one line; nothing is written then.
// Warnings go to `notes`, one line each.
void build_command(const std::filesystem::path& description, const std::filesystem::path& output, bool force,
                   const std::filesystem::path& intro, std::ostream& notes);
void new_command(const std::filesystem::path& dir, bool force, const std::filesystem::path& intro);
void info_command(const std::filesystem::path& file, std::ostream& out);
void extract_command(const std::filesystem::path& file, const std::filesystem::path& dir, bool force);
// `page`: the folder of the built page (scripts/web.sh writes it).
void web_command(const std::filesystem::path& file, const std::filesystem::path& dir, bool force,
                 const std::filesystem::path& page);

}  // namespace kelp::loader
