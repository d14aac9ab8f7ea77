// What each format's decoding really allocates, counted by a stand-in for malloc and its kin on
// the decoding thread (AllocationCounting.cpp), with whatever other threads allocated meanwhile:
// inspection within the fixed allowance for headers, and decoding within the working memory that
// inspection declared, beside the decoded image itself. Each case's figures go to standard output
// as a table: the peaks of inspection and decoding (less the image), what was declared, and the
// ratio of the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <span>
#include <string>
#include <thread>

#include "common/image/ImageCodecs.h"
#include "support/AllocationCounting.h"
#include "support/OrdinaryImages.h"
#include "support/hostile/HostileImages.h"

namespace morvalen {
namespace {

using image_codecs::inspection_memory_limit;
using test::HostileOutcome;

// The most a refused or rendered hostile file may need to be decoded here (pixels and working
// memory), so that no test run decodes gigabytes; and the working memory a bounded file is held
// to, as the host's smallest budget would hold it.
constexpr std::uint64_t test_decode_limit = std::uint64_t{256} << 20;
constexpr std::uint64_t bounded_working_bytes = std::uint64_t{64} << 20;

void skip_without_counting() {
  if (!test::allocations_counted) {
    GTEST_SKIP() << "the sanitizer's allocator owns malloc, so this program cannot count what decoding allocates";
  }
}

void print_heading() {
  std::printf("%-72s %12s %12s %12s %7s\n", "case", "inspection", "decoding", "declared", "ratio");
}

// Inspects and, unless `decode_it` says no, decodes the bytes with the working memory that
// inspection declared (or `held`, when given), checking the peak of each against its figure.
void expect_within_declared(const std::string& name, std::span<const std::uint8_t> bytes, bool decode_it = true,
                            std::uint64_t held = 0) {
  SCOPED_TRACE(name);
  image_codecs::Decoded<image_codecs::ImageInfo> info = std::unexpected(image_codecs::Refusal());
  std::uint64_t inspection_peak = 0;
  {
    test::AllocationScope scope;
    info = image_codecs::inspect(bytes);
    // What other threads allocated meanwhile (OpenCV's parallel loops run on a pool) counts as
    // held at the peak, an upper bound of what the work took at once.
    inspection_peak = scope.peak_bytes() + scope.elsewhere_bytes();
  }
  EXPECT_LE(inspection_peak, inspection_memory_limit);
  if (!info || !decode_it) {
    std::printf("%-72s %12llu %12s %12s %7s\n", name.c_str(), static_cast<unsigned long long>(inspection_peak), "-",
                "-", "-");
    return;
  }
  image_codecs::ImageInfo declared = *info;
  if (held != 0) declared.working_bytes = held;
  std::uint64_t decoding_peak = 0, image_bytes = 0;
  {
    test::AllocationScope scope;
    const image_codecs::Decoded<cv::Mat> decoded = image_codecs::decode(bytes, declared);
    decoding_peak = scope.peak_bytes() + scope.elsewhere_bytes();
    if (decoded) image_bytes = decoded->total() * decoded->elemSize();
  }
  const std::uint64_t working_peak = decoding_peak - std::min(decoding_peak, image_bytes);
  EXPECT_LE(working_peak, declared.working_bytes)
      << "decoding allocated " << decoding_peak << " bytes at most, " << image_bytes << " of them the image";
  const double ratio = declared.working_bytes == 0
                           ? 0.0
                           : static_cast<double>(working_peak) / static_cast<double>(declared.working_bytes);
  std::printf("%-72s %12llu %12llu %12llu %7.3f%s\n", name.c_str(), static_cast<unsigned long long>(inspection_peak),
              static_cast<unsigned long long>(working_peak), static_cast<unsigned long long>(declared.working_bytes),
              ratio, working_peak > declared.working_bytes ? "  OVER" : "");
}

TEST(DecodingMemory, HostileFilesAllocateWithinWhatTheirHeadersDeclare) {
  skip_without_counting();
  if (IsSkipped()) return;
  print_heading();
  for (const test::HostileImage& image : test::hostile_images()) {
    switch (image.outcome) {
      case HostileOutcome::refused:
      case HostileOutcome::renders: {
        // Decoded only when what it declares is within the test's limit; the hostile files'
        // own test holds refused files to that limit.
        const auto info = image_codecs::inspect(image.bytes);
        const bool small = info && info->width * info->height * 16 + info->working_bytes <= test_decode_limit;
        expect_within_declared(image.name, image.bytes, small);
        break;
      }
      case HostileOutcome::bounded:
        // Held to less than it needs, it is refused within what it is held to; one bounded by its
        // pixels alone is only inspected.
        expect_within_declared(image.name, image.bytes, image.least_working_bytes > 0, bounded_working_bytes);
        break;
    }
  }
}

TEST(DecodingMemory, OrdinaryFilesOfEveryFormatAndLayoutAllocateWithinWhatTheirHeadersDeclare) {
  skip_without_counting();
  if (IsSkipped()) return;
  print_heading();
  for (const test::OrdinaryImage& image : test::ordinary_images()) {
    ASSERT_TRUE(image_codecs::inspect(image.bytes)) << image.name;
    expect_within_declared(image.name, image.bytes);
  }
}

// Keeps the compiler from leaving out an allocation whose block nothing reads.
void keep(void* block) { asm volatile("" : : "r"(block) : "memory"); }

// The counting itself: blocks of each allocation function taken within the scope, one given back
// that was taken before it, which lowers what is held but not the peak, and one of another
// thread, counted apart.
TEST(DecodingMemory, CountingSeesEveryAllocationFunctionOnThisThread) {
  skip_without_counting();
  if (IsSkipped()) return;
  void* const before = std::malloc(1 << 20);
  keep(before);
  std::uint64_t peak = 0, peak_after_frees = 0;
  {
    test::AllocationScope scope;
    void* block = std::malloc(100000);
    keep(block);
    block = std::realloc(block, 300000);
    keep(block);
    void* aligned = nullptr;
    const int aligned_result = posix_memalign(&aligned, 4096, 200000);
    keep(aligned);
    auto* const array = new std::uint8_t[50000];
    keep(array);
    peak = scope.peak_bytes();
    delete[] array;
    std::free(aligned);
    std::free(block);
    std::free(before);
    void* const later = std::calloc(1000, 1000);
    keep(later);
    std::free(later);
    peak_after_frees = scope.peak_bytes();
    std::thread([] {
      void* const elsewhere = std::malloc(400000);
      keep(elsewhere);
      std::free(elsewhere);
    }).join();
    EXPECT_GE(scope.elsewhere_bytes(), 400000u);
    EXPECT_EQ(scope.peak_bytes(), peak);
    ASSERT_EQ(aligned_result, 0);
  }
  EXPECT_GE(peak, 550000u);
  EXPECT_LE(peak, 560000u);
  EXPECT_EQ(peak_after_frees, peak);
}

}  // namespace
}  // namespace morvalen
