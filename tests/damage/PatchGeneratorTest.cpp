/*
 * Runs the patch generator, at the path that MORVALEN_PATCHGEN gives, into a temporary folder. It
 * checks that each `morvalen_<set>.bin` it writes equals the set's embedded PNGs joined in table
 * order, and that a path it cannot write to gives a nonzero exit status.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ExpectedPatchImages.h"
#include "support/TempDir.h"

namespace morvalen::test {
namespace {

// Wraps the text in single quotes for the shell and writes each quote inside as '\'', so it's
// becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int run_generator(const std::string& output) {
  const std::string command = shell_quoted(MORVALEN_PATCHGEN) + " " + shell_quoted(output) + " 2>/dev/null";
  const int status = std::system(command.c_str());
  // A generator killed by a signal gives -1 instead of an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Another run of the generator draws exactly the bytes that the build embedded.
TEST(PatchGenerator, AnotherRunGivesTheEmbeddedBytes) {
  TempDir dir;
  ASSERT_EQ(run_generator(dir.path().string()), 0);
  for (const ExpectedSet& set : expected_sets()) {
    SCOPED_TRACE(set.name);
    std::string embedded;
    for (const auto& png : *set.table) embedded.append(png.begin(), png.end());
    const std::string again = read_file(dir.path() / ("morvalen_" + set.name + ".bin"));
    EXPECT_EQ(again.size(), embedded.size());
    // The size check above reports a mismatch in length; checking with EXPECT_TRUE keeps a
    // mismatch from printing both whole files.
    EXPECT_TRUE(again == embedded);
  }
}

TEST(PatchGenerator, ReportsAnOutputItCannotWrite) {
  TempDir dir;
  // Puts a file where the generator expects to create its output folder.
  std::ofstream(dir / "occupied") << "a file where the output folder should be";
  EXPECT_NE(run_generator(dir / "occupied"), 0);
}

}  // namespace
}  // namespace morvalen::test
