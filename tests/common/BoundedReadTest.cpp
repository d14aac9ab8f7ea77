/*
 * Checks read_bounded and regular_file_size: a regular file no larger than the limit is read
 * whole, an empty one included, and any other path fails with a ReadRefusal kind. The refusal
 * cases use one limit of 4 bytes, so the kind alone tells them apart.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/BoundedRead.h"
#include "support/TempDir.h"

namespace morvalen::file {
namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete before the next read.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(BoundedReadTest, ReadsRegularFilesUpToTheLimit) {
  test::TempDir dir;
  write_text(dir / "four.txt", "four");
  // A 4-byte file with a limit of 4 is accepted, so the limit counts as inclusive.
  const auto whole = read_bounded(dir / "four.txt", 4);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(std::string(whole->begin(), whole->end()), "four");
  // The comma operator writes the empty file before reading it, within one initializer.
  const auto empty = (write_text(dir / "empty.txt", ""), read_bounded(dir / "empty.txt", 4));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(regular_file_size(dir / "four.txt"), 4u);
}

// Whatever is not a regular file of at most the limit is refused, without reading what a device
// gives without end (/dev/zero) and without blocking on a pipe that has no writer.
TEST(BoundedReadTest, RefusesWhatIsNotABoundedRegularFile) {
  test::TempDir dir;
  write_text(dir / "five.txt", "fives");
  std::filesystem::create_directory(dir / "folder");
  // The pipe case needs a real named pipe, so the test stops if it cannot be made.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    ReadRefusal refusal;
  };
  // "five.txt/x" treats a regular file as a folder and counts as missing, not as not_regular.
  const Case cases[] = {
      {dir / "five.txt", ReadRefusal::too_large}, {dir / "missing", ReadRefusal::missing},
      {dir / "five.txt/x", ReadRefusal::missing}, {dir / "folder", ReadRefusal::directory},
      {dir / "pipe", ReadRefusal::not_regular},   {"/dev/zero", ReadRefusal::not_regular},
      {"/dev/null", ReadRefusal::not_regular},
  };
  for (const Case& c : cases) {
    const auto read = read_bounded(c.path, 4);
    ASSERT_FALSE(read.has_value()) << c.path;
    EXPECT_EQ(read.error().refusal, c.refusal) << c.path;
  }
  // regular_file_size sorts paths into the same refusal kinds as read_bounded.
  EXPECT_EQ(regular_file_size(dir / "pipe").error().refusal, ReadRefusal::not_regular);
  EXPECT_EQ(regular_file_size(dir / "folder").error().refusal, ReadRefusal::directory);
}

}  // namespace
}  // namespace morvalen::file
