// SPDX-License-Identifier: MIT
// The tools' outputs appear whole and together or not at all, never over a special
// file; their inputs and the text quoted from them reach the user readably.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "files/published_file.h"
#include "tests/support/temp_folder.h"
#include "tools/input_file.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

class ToolFiles : public TempFolder {
 protected:
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  // The error of writing `outputs`, or "" when they were written.
  static std::string error_of(const std::vector<files::Output>& outputs) {
    try {
      files::write_files_whole(outputs);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(ToolFiles, OutputsArePublishedTogetherOrNotAtAll) {
  std::ofstream(at("old.gdm")) << "old";
  EXPECT_EQ(error_of({{at("old.gdm"), "module"}, {at("name"), "TUNE.GDM", true}}), "");
  EXPECT_EQ(contents("old.gdm"), "module");
  EXPECT_EQ(contents("name"), "TUNE.GDM");
  EXPECT_NE(fs::status(at("name")).permissions() & fs::perms::owner_exec, fs::perms::none);

  // The second cannot be written: the first keeps its old contents and no temporary stays.
  const std::string missing = at("no-such-dir/name");
  const std::string error = error_of({{at("old.gdm"), "new module"}, {missing, "X"}});
  EXPECT_EQ(error.rfind("cannot write " + missing + ": ", 0), 0u) << error;
  EXPECT_EQ(contents("old.gdm"), "module");
  EXPECT_EQ(entries(), 2u);
}

TEST_F(ToolFiles, SpecialFilesAreRefusedNotReplaced) {
  std::ofstream(at("target")) << "kept";
  fs::create_symlink(at("target"), at("link"));
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
  fs::create_directory(at("dir"));
  struct Case {
    std::string path, kind;
  };
  for (const Case& c : {Case{at("link"), "a symbolic link"}, Case{at("fifo"), "a FIFO"}, Case{at("dir"), "a directory"},
                        Case{"/dev/null", "a device"}}) {
    const std::string error = error_of({{at("first"), "1"}, {c.path, "2"}});
    EXPECT_EQ(error, "cannot write " + c.path + ": it is " + c.kind + ", not a regular file");
    EXPECT_FALSE(fs::exists(at("first"))) << c.path;
  }
  EXPECT_TRUE(fs::is_symlink(at("link")));
  EXPECT_TRUE(fs::is_fifo(at("fifo")));
  EXPECT_EQ(contents("target"), "kept");
  EXPECT_EQ(entries(), 4u);  // no temporary left beside them
}

TEST_F(ToolFiles, InputsAreReadWholeWithClearErrors) {
  std::ofstream(at("song")) << std::string(100000, 's');
  EXPECT_EQ(tools::read_input_file(at("song")).size(), 100000u);
  const auto error = [](const std::string& path) {
    try {
      tools::read_input_file(path);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(error(dir_.string()), dir_.string() + " is a directory, not a file");
  EXPECT_EQ(error(at("gone")), "cannot read " + at("gone") + ": No such file or directory");
  EXPECT_EQ(error("/dev/zero"), "/dev/zero is larger than 64 MiB");  // endless input stops at the cap
}

TEST(Printable, QuotesRawBytesAndCutsLongText) {
  EXPECT_EQ(tools::printable("bpm 125"), "bpm 125");
  EXPECT_EQ(tools::printable("\u2588\u2665 \u00e9"), "\u2588\u2665 \u00e9");  // valid UTF-8 stays
  EXPECT_EQ(tools::printable(std::string("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(tools::printable("\x1b[2J\x07\x7f"), "\\x1B[2J\\x07\\x7F");
  EXPECT_EQ(tools::printable("\xff\xc3"), "\\xFF\\xC3");  // not UTF-8
  EXPECT_EQ(tools::printable("\xc2\x9b"), "\\xC2\\x9B");  // C1 control (CSI) as UTF-8
  EXPECT_EQ(tools::printable(std::string(100, 'x'), 5), "xxxxx...");
}

}  // namespace
}  // namespace kelp
