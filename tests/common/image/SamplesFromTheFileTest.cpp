// Every sample a decoder hands on comes from the file: each hostile file that renders and each
// file of the image fuzzer's corpus is decoded twice, by DecodeDigest in child processes whose
// fresh memory glibc fills with different bytes, and both give the same samples (or the same
// refusal). A sample left unset by the decoder would show as the fill of one run or the other.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SanitizedAllocator.h"
#include "support/TempDir.h"
#include "support/hostile/HostileImages.h"

namespace morvalen {
namespace {

const std::filesystem::path corpus_folder =
    std::filesystem::path(MORVALEN_TEST_SOURCE_DIR) / "../fuzz/corpus/texture_input";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// DecodeDigest's lines for the files, its fresh memory filled with `fill`: with mmap's
// threshold raised so that large blocks come from the heap too.
std::vector<std::string> digests(const std::vector<std::string>& files, int fill, const test::TempDir& folder) {
  std::vector<std::string> arguments{MORVALEN_DECODE_DIGEST};
  arguments.insert(arguments.end(), files.begin(), files.end());
  test::ChildSetup setup;
  setup.out_path = folder / ("digests-" + std::to_string(fill) + ".txt");
  setup.err_path = folder / ("errors-" + std::to_string(fill) + ".txt");
  setup.environment = {{"MALLOC_PERTURB_", std::to_string(fill)}, {"MALLOC_MMAP_THRESHOLD_", "4294967296"}};
  setup.core_file = false;
  setup.address_space = rlim_t{4} << 30;  // a decoder that ran away stops here
  const test::FinishedChild child = test::run_child(std::move(arguments), setup);
  EXPECT_TRUE(child.started);
  EXPECT_TRUE(WIFEXITED(child.wait_status) && WEXITSTATUS(child.wait_status) == 0)
      << "DecodeDigest ended with status " << child.wait_status << ": " << child.err;
  EXPECT_EQ(child.err, "");
  return lines_of(child.out);
}

TEST(SamplesFromTheFile, AreTheSameWhateverFreshMemoryHolds) {
  if (test::sanitized_allocator) {
    GTEST_SKIP() << "the sanitizer's allocator ignores MALLOC_PERTURB_, so fresh memory cannot be filled";
  }
  const test::TempDir folder;
  std::vector<std::string> files;
  for (const test::HostileImage& image : test::hostile_images()) {
    if (image.outcome != test::HostileOutcome::renders) continue;
    const std::string path = folder / image.name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    files.push_back(path);
  }
  const std::size_t fixtures = files.size();
  ASSERT_TRUE(std::filesystem::is_directory(corpus_folder)) << corpus_folder;
  files.push_back("--texture-input");
  for (const auto& entry : std::filesystem::directory_iterator(corpus_folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }

  const std::vector<std::string> first = digests(files, 85, folder);
  const std::vector<std::string> second = digests(files, 170, folder);
  const std::size_t count = files.size() - 1;
  ASSERT_EQ(first.size(), count);
  ASSERT_EQ(second.size(), count);
  std::size_t decoded = 0, refused = 0, beyond = 0, identical = 0;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(first[i], second[i]);
    identical += first[i] == second[i] ? 1 : 0;
    decoded += first[i].find("\tdecoded\t") != std::string::npos ? 1 : 0;
    refused += first[i].find("\trefused\t") != std::string::npos ? 1 : 0;
    beyond += first[i].find("\tbeyond the limit\t") != std::string::npos ? 1 : 0;
  }
  std::printf(
      "%zu files (%zu hostile files that render, %zu of the corpus): %zu decoded, %zu refused, %zu beyond the "
      "limit, %zu identical in both runs\n",
      count, fixtures, count - fixtures, decoded, refused, beyond, identical);
  RecordProperty("files", static_cast<int>(count));
  RecordProperty("identical", static_cast<int>(identical));
}

}  // namespace
}  // namespace morvalen
