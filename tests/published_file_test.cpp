// SPDX-License-Identifier: MIT
// The one way outputs are published: what may be replaced and what never, a name taken
// while the output was being made, a group put back whole when one of it fails, the
// umask, and the parts a killed run left behind.

#include "files/published_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/temp_folder.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;
using files::PendingOutput;
using files::Replace;

class PublishedFile : public TempFolder {
 protected:
  // Makes `name` with `bytes` and publishes it alone; the error, or "".
  std::string publish_one(const std::string& name, Replace replace, const std::string& bytes = "new") {
    PendingOutput out;
    std::string error;
    if (!out.create_file(at(name), replace, error) || !out.write(bytes.data(), bytes.size(), error) ||
        !files::publish({&out}, error))
      return error;
    return "";
  }
};

TEST_F(PublishedFile, OnlyRegularFilesAreReplacedAndOnlyWhenAsked) {
  std::ofstream(at("target")) << "kept";
  std::ofstream(at("old")) << "old";
  fs::create_symlink(at("target"), at("link"));
  fs::create_symlink(at("missing"), at("dangling"));
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
  fs::create_directory(at("dir"));
  const bool root = ::geteuid() == 0;  // only root makes device nodes
  if (root) {
    ASSERT_EQ(::mknod(at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  struct Case {
    std::string name;
    Replace replace;
    std::string error;  // "" when it is written
  };
  std::vector<Case> cases = {
      {"new", Replace::never, ""},
      {"old", Replace::never, at("old") + " exists (--force overwrites it)"},
      {"old", Replace::regular_files, ""},
  };
  for (Replace r : {Replace::never, Replace::regular_files}) {
    cases.push_back({"link", r, "cannot write " + at("link") + ": it is a symbolic link, not a regular file"});
    cases.push_back({"dangling", r, "cannot write " + at("dangling") + ": it is a symbolic link, not a regular file"});
    cases.push_back({"fifo", r, "cannot write " + at("fifo") + ": it is a FIFO, not a regular file"});
    cases.push_back({"dir", r, "cannot write " + at("dir") + ": it is a directory, not a regular file"});
    if (root) cases.push_back({"null", r, "cannot write " + at("null") + ": it is a device, not a regular file"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.replace == Replace::never ? " without replacing" : " replacing"));
    EXPECT_EQ(publish_one(c.name, c.replace), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(contents(c.name), "new");
    }
  }
  EXPECT_TRUE(fs::is_symlink(at("link")));
  EXPECT_TRUE(fs::is_symlink(at("dangling")));
  EXPECT_FALSE(fs::exists(at("missing")));
  EXPECT_TRUE(fs::is_fifo(at("fifo")));
  if (root) {
    EXPECT_TRUE(fs::is_character_file(at("null")));
  }
  EXPECT_EQ(contents("target"), "kept");
  std::vector<std::string> expected = {"dangling", "dir", "fifo", "link", "new", "old", "target"};
  if (root) expected.insert(expected.begin() + 5, "null");
  EXPECT_EQ(listing(), expected);  // no temporary left beside them
}

TEST_F(PublishedFile, ANameTakenWhileWritingIsNotOverwritten) {
  // Two runs to one file: the one that ends second fails, and the first one's file stays.
  PendingOutput first, second;
  std::string error;
  ASSERT_TRUE(first.create_file(at("show.log"), Replace::never, error)) << error;
  ASSERT_TRUE(second.create_file(at("show.log"), Replace::never, error)) << error;
  ASSERT_TRUE(first.write("first", 5, error));
  ASSERT_TRUE(second.write("second", 6, error));
  ASSERT_TRUE(files::publish({&first}, error)) << error;
  EXPECT_FALSE(files::publish({&second}, error));
  EXPECT_EQ(error, at("show.log") + " exists (--force overwrites it)");
  EXPECT_EQ(contents("show.log"), "first");
  EXPECT_EQ(listing(), std::vector<std::string>{"show.log"});
}

TEST_F(PublishedFile, AGroupIsPutBackWholeWhenOneOfItCannotBePlaced) {
  std::ofstream(at("a")) << "old a";
  std::ofstream(at("b")) << "old b";
  struct Case {
    std::string name;
    Replace replace;
    std::function<void()> in_the_way;  // done to "c" after it was created
  };
  const std::vector<Case> cases = {
      {"a name taken", Replace::never, [&] { std::ofstream(at("c")) << "someone's"; }},
      {"a directory made", Replace::regular_files, [&] { fs::create_directory(at("c")); }},
      {"a link planted", Replace::regular_files, [&] { fs::create_symlink(at("a"), at("c")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingOutput a, b, fresh, last;
    std::string error;
    ASSERT_TRUE(a.create_file(at("a"), Replace::regular_files, error)) << error;
    ASSERT_TRUE(b.create_file(at("b"), Replace::regular_files, error)) << error;
    ASSERT_TRUE(fresh.create_file(at("fresh"), Replace::never, error)) << error;
    ASSERT_TRUE(last.create_file(at("c"), c.replace, error)) << error;
    for (PendingOutput* out : {&a, &b, &fresh, &last}) ASSERT_TRUE(out->write("new", 3, error));
    c.in_the_way();
    EXPECT_FALSE(files::publish({&a, &b, &fresh, &last}, error));
    EXPECT_NE(error.find(at("c")), std::string::npos) << error;
    EXPECT_EQ(contents("a"), "old a");
    EXPECT_EQ(contents("b"), "old b");
    EXPECT_EQ(listing(), (std::vector<std::string>{"a", "b", "c"}));
    fs::remove_all(at("c"));
  }
}

TEST_F(PublishedFile, AFolderReplacesOnlyAFolderOfItsOwnKind) {
  const auto frames = [](const std::string& name) { return name.rfind("frame-", 0) == 0; };
  const auto publish_folder = [&](const std::string& name, Replace replace, std::string& error) {
    PendingOutput out;
    return out.create_folder(at(name), replace, frames, error) && out.add_to_folder("frame-1", "1", 1, error) &&
           files::publish({&out}, error);
  };
  fs::create_directory(at("empty"));
  fs::create_directory(at("earlier"));
  for (const char* f : {"frame-1", "frame-2", "frame-3"}) std::ofstream(at("earlier") + "/" + f) << "old";
  fs::create_directory(at("mixed"));
  std::ofstream(at("mixed") + "/notes.txt") << "mine";
  fs::create_directory_symlink(at("earlier"), at("link"));
  std::string error;
  EXPECT_TRUE(publish_folder("new/", Replace::never, error)) << error;
  EXPECT_TRUE(publish_folder("empty", Replace::never, error)) << error;
  EXPECT_FALSE(publish_folder("earlier", Replace::never, error));
  EXPECT_EQ(error, at("earlier") + " exists (--force overwrites it)");
  EXPECT_FALSE(publish_folder("mixed", Replace::regular_files, error));
  EXPECT_EQ(error, "cannot write " + at("mixed") + ": it holds files of other kinds; it is not replaced");
  EXPECT_FALSE(publish_folder("link", Replace::regular_files, error));
  EXPECT_EQ(error, "cannot write " + at("link") + ": it is a symbolic link, not a directory");
  EXPECT_FALSE(publish_folder("link/", Replace::regular_files, error));  // the link, not where it leads
  EXPECT_EQ(error, "cannot write " + at("link") + ": it is a symbolic link, not a directory");
  EXPECT_EQ(fs::read_symlink(at("link")), at("earlier"));
  EXPECT_TRUE(fs::exists(at("mixed") + "/notes.txt"));
  // An earlier run's longer folder: afterwards it holds exactly this run's frames.
  EXPECT_TRUE(publish_folder("earlier", Replace::regular_files, error)) << error;
  for (const char* name : {"new", "empty", "earlier"}) {
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(at(name))) entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"frame-1"}) << name;
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"earlier", "empty", "link", "mixed", "new"}));
}

TEST_F(PublishedFile, WholeOutputsRefuseWhatExistsUnlessReplacing) {
  // Refused, nothing is written: not even the outputs before the one that exists.
  std::ofstream(at("b")) << "kept";
  const std::vector<files::Output> outputs = {{at("a"), "new a"}, {at("b"), "new b"}};
  try {
    files::write_files_whole(outputs, Replace::never);
    ADD_FAILURE() << "an existing file replaced";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), at("b") + " exists (--force overwrites it)");
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"b"});
  EXPECT_NO_THROW(files::write_files_whole(outputs, Replace::regular_files));
  EXPECT_EQ(listing(), (std::vector<std::string>{"a", "b"}));
  std::ifstream in(at("b"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new b");
}

TEST_F(PublishedFile, ModesFollowTheUmask) {
  const mode_t before = ::umask(027);
  std::string error;
  EXPECT_NO_THROW(files::write_files_whole({{at("data"), "d"}, {at("tool"), "t", true}}));
  PendingOutput folder;
  ASSERT_TRUE(folder.create_folder(at("dir"), Replace::never, nullptr, error)) << error;
  ASSERT_TRUE(folder.add_to_folder("one", "1", 1, error));
  ASSERT_TRUE(files::publish({&folder}, error)) << error;
  ::umask(before);
  const auto mode = [&](const std::string& name) {
    struct stat st {};
    ::stat(at(name).c_str(), &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode("data"), 0640u);
  EXPECT_EQ(mode("tool"), 0750u);
  EXPECT_EQ(mode("dir"), 0750u);
  EXPECT_EQ(mode("dir/one"), 0640u);
}

TEST_F(PublishedFile, PartsOfKilledRunsAreRemovedPartsOfLiveOnesKept) {
  // A process that has ended: its pid is free until reused, which a test this short never sees.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = ".show.log.part-" + std::to_string(child) + "-Ab12Cd";
  const std::string live = ".show.log.part-" + std::to_string(::getppid()) + "-Ef34Gh";
  const std::string dead_folder = ".show.log.part-" + std::to_string(child) + "-Ij56Kl";
  std::ofstream(at(dead)) << "half";
  std::ofstream(at(live)) << "going";
  fs::create_directory(at(dead_folder));
  std::ofstream(at(dead_folder) + "/frame-1") << "half";
  std::ofstream(at(".other.part-" + std::to_string(child) + "-Mn78Op")) << "not this name";
  EXPECT_EQ(publish_one("show.log", Replace::never), "");
  EXPECT_EQ(listing(),
            (std::vector<std::string>{".other.part-" + std::to_string(child) + "-Mn78Op", live, "show.log"}));
}

}  // namespace
}  // namespace kelp
