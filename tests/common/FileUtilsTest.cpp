/*
 * Checks the file and platform helpers against a temporary directory. access and
 * create_directories return an Error that is false on success and has code 505 and a path-bearing
 * message on failure. mkdir_p and copy_file report through an int and a bool. The path helpers are
 * pure string functions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/FileUtils.h"
#include "support/TempDir.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;

TEST(FileUtils, AccessReportsMissingFile) {
  test::TempDir dir;
  const std::string missing = dir / "missing";
  // With mode 0 the call only asks whether the path exists; here the path is missing.
  const Error error = platform::access(missing, 0);
  EXPECT_EQ(error.value(), 505);
  EXPECT_EQ(error.message(), "Morvalen error: File " + missing + " could not be found or has no certain permissions");
  // An existing directory gives no error.
  EXPECT_FALSE(platform::access(dir.path().string(), 0));
}

TEST(FileUtils, MkdirPCreatesParentsAndRefusesBadPaths) {
  test::TempDir dir;
  const std::string nested = dir / "a/b/c/";
  // A trailing slash is accepted, and every missing parent is made.
  ASSERT_EQ(file::mkdir_p(nested.c_str(), 0700), 0);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "a/b/c").c_str(), &info), 0);
  // The mode passed in is the mode the leaf ends up with.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(file::mkdir_p(nested.c_str(), 0700), 0) << "an existing directory succeeds";

  std::ofstream(dir / "plain") << "x";
  // A regular file in place of a parent makes the call fail with -1.
  EXPECT_EQ(file::mkdir_p((dir / "plain/child").c_str(), 0700), -1) << "parent is a regular file";
  EXPECT_EQ(file::mkdir_p("", 0700), -1);

  // The directory name is padded with 'd' to exactly 256 characters. That length is refused, and
  // nothing is created.
  std::string exactly_256 = dir.path().string() + "/";
  exactly_256 += std::string(256 - exactly_256.size(), 'd');
  ASSERT_EQ(exactly_256.size(), 256u);
  EXPECT_EQ(file::mkdir_p(exactly_256.c_str(), 0700), -1);
  EXPECT_FALSE(fs::exists(exactly_256));
}

TEST(FileUtils, CreateDirectoriesReportsFailure) {
  test::TempDir dir;
  // The missing parent x is created along with y.
  EXPECT_FALSE(platform::create_directories(dir / "x/y"));
  EXPECT_TRUE(fs::is_directory(dir / "x/y"));
  std::ofstream(dir / "file") << "x";
  // A regular file in the path gives error 505, and the message names the full requested path.
  const Error error = platform::create_directories(dir / "file/sub");
  EXPECT_EQ(error.value(), 505);
  EXPECT_EQ(error.message(), "Morvalen error: Directory " + (dir / "file/sub") +
                                 " could not be found or user has no certain permissions");
}

TEST(FileUtils, CopyFile) {
  test::TempDir dir;
  std::ofstream(dir / "source", std::ios::binary) << "content";
  // The temporary stream creates the file and closes it at once, so the file is empty.
  std::ofstream(dir / "empty", std::ios::binary);
  EXPECT_TRUE(file::copy_file(dir / "source", dir / "target"));
  std::ifstream copied(dir / "target");
  std::string text;
  copied >> text;
  EXPECT_EQ(text, "content");
  EXPECT_FALSE(file::copy_file(dir / "missing", dir / "target2"));
  // An empty source counts as a failed copy, and so does a target in a directory that does not
  // exist.
  EXPECT_FALSE(file::copy_file(dir / "empty", dir / "target3"));
  EXPECT_FALSE(file::copy_file(dir / "source", dir / "no/such/dir/target"));

  // A file copied onto itself, under its own name or another path to it, keeps its content.
  for (const std::string& same : {dir / "source", dir.path().string() + "/./source"}) {
    EXPECT_FALSE(file::copy_file(dir / "source", same));
    std::ifstream kept(dir / "source");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "content") << same;
  }
}

TEST(FileUtils, PathComponents) {
  EXPECT_EQ(file::last_component("/a/b/c.mlut"), "c.mlut");
  // The component is whatever follows the last '/', so a trailing slash gives an empty string.
  EXPECT_EQ(file::last_component("/a/b/"), "");
  EXPECT_EQ(file::last_component("name"), "name");
  // Everything from the dot onward is dropped, even when the dot lies in a directory name, so
  // later components go with it; a leading dot leaves nothing.
  EXPECT_EQ(file::deleting_extension("dir.old/file"), "dir");
  EXPECT_EQ(file::deleting_extension(".hidden"), "");
  EXPECT_EQ(file::deleting_extension("film.mlut"), "film");
  EXPECT_EQ(file::deleting_extension("noext"), "noext");
}

TEST(FileUtils, FopenWrapsC) {
  test::TempDir dir;
  // A missing file opened for reading gives nullptr, just as C's fopen does.
  EXPECT_EQ(platform::fopen(dir / "missing", "rb"), nullptr);
  std::FILE* file = platform::fopen(dir / "new", "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
}

}  // namespace
}  // namespace morvalen
