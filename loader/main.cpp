// SPDX-License-Identifier: MIT
// kelp-loader: makes a new intro from a group's own pictures, texts and module, and
// shows or takes apart what an intro file carries.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "loader/commands.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* usage =
    "usage: kelp-loader build DESCRIPTION.toml -o FILE [--force]\n"
    "       kelp-loader new DIR [--force]\n"
    "       kelp-loader info FILE\n"
    "       kelp-loader extract FILE DIR [--force]\n"
    "       kelp-loader web FILE DIR [--page PAGE] [--force]\n"
    "       kelp-loader --help | --version\n";

constexpr const char* help =
    "Makes a new self-contained intro from a group's own pictures, credit lines, end screen\n"
    "and module, described in a TOML file.\n\n"
    "  build DESCRIPTION.toml -o FILE   write FILE, an intro that runs like kelp-intro\n"
    "  new DIR                          write a starter folder: loader.toml and the default\n"
    "                                   intro's own pictures, texts and module\n"
    "  info FILE                        what an intro file carries\n"
    "  extract FILE DIR                 take an intro's pictures, texts and module back out\n"
    "  web FILE DIR                     write a page folder that plays FILE in a browser; the\n"
    "                                   built page comes from PAGE (default: the source tree's\n"
    "                                   build-web/, which scripts/web.sh writes)\n"
    "  --force                          replace files that exist\n\n"
    "Pictures: .ans, .bin, .xb or .art, 80 columns wide. The program part comes from the\n"
    "kelp-intro beside kelp-loader. See kelp-loader(6).\n";

[[noreturn]] void wrong_command_line(const std::string& why) {
  std::fprintf(stderr, "kelp-loader: %s\nTry 'kelp-loader --help' for more information.\n", why.c_str());
  std::exit(2);
}

// A help text cut short by a full disk or a closed pipe is a failure the caller must see.
int print_all(const std::string& text, const char* what) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "kelp-loader: cannot write %s: %s\n", what, errno != 0 ? std::strerror(errno) : "write error");
  return 1;
}

fs::path intro_beside() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find kelp-loader's own file: " + error.message());
  return self.parent_path() / "kelp-intro";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words;
  bool force = false;
  std::string output, page;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return print_all(std::string(usage) + "\n" + help, "the help");
    if (arg == "--version") return print_all("kelp-loader " KELP_VERSION "\n", "the version");
    if (arg == "--force") {
      force = true;
    } else if (arg == "-o") {
      if (i + 1 == argc) wrong_command_line("-o needs a file name");
      if (!output.empty()) wrong_command_line("-o given twice");
      output = argv[++i];
      if (output.empty()) wrong_command_line("-o needs a file name");
    } else if (arg == "--page") {
      if (i + 1 == argc || std::string(argv[i + 1]).empty()) wrong_command_line("--page needs a folder");
      page = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      wrong_command_line("unknown option " + arg);
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) wrong_command_line("no command");
  const std::string command = words[0];
  const auto expect = [&](size_t operands, bool takes_output, bool takes_force) {
    if (words.size() != operands + 1)
      wrong_command_line(command + " takes " + std::to_string(operands) + " operand" + (operands == 1 ? "" : "s"));
    if (!takes_output && !output.empty()) wrong_command_line(command + " takes no -o");
    if (takes_output && output.empty()) wrong_command_line(command + " needs -o FILE");
    if (!takes_force && force) wrong_command_line(command + " takes no --force");
    if (command != "web" && !page.empty()) wrong_command_line(command + " takes no --page");
  };
  try {
    if (command == "build") {
      expect(1, true, true);
      kelp::loader::build_command(words[1], output, force, intro_beside(), std::cerr);
    } else if (command == "new") {
      expect(1, false, true);
      kelp::loader::new_command(words[1], force, intro_beside());
    } else if (command == "info") {
      expect(1, false, false);
      kelp::loader::info_command(words[1], std::cout);
    } else if (command == "extract") {
      expect(2, false, true);
      kelp::loader::extract_command(words[1], words[2], force);
    } else if (command == "web") {
      expect(2, false, true);
      kelp::loader::web_command(words[1], words[2], force, page.empty() ? KELP_PAGE_DIR : page);
    } else {
      wrong_command_line("unknown command " + command);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelp-loader: %s\n", e.what());
    return 1;
  }
  return 0;
}
