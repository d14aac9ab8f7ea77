// The bookkeeping of what a decoding library allocates: a large block that the library releases
// leaves the process's resident memory at once, even where the process's allocator keeps freed
// blocks for reuse, as the command-line host has it do.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "common/image/base/AllocationLedger.h"
#include "support/SanitizedAllocator.h"

namespace morvalen {
namespace {

// The process's resident memory, from /proc/self/status, in bytes.
std::uint64_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) << 10;
  }
  return 0;
}

TEST(AllocationLedger, ALargeReleasedBlockLeavesResidentMemoryWhateverTheAllocatorKeeps) {
  if (test::sanitized_allocator) GTEST_SKIP() << "a sanitizer's allocator ignores glibc's settings";
  // As the host sets glibc's allocator: blocks below 32 MB from the heap, which keeps what is freed.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  constexpr std::size_t block_bytes = 24 << 20;
  image_codecs::AllocationLedger ledger(std::uint64_t{1} << 30);
  const std::uint64_t before = resident_bytes();
  void* const block = image_codecs::AllocationLedger::allocate(&ledger, block_bytes);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, block_bytes);
  const std::uint64_t held = resident_bytes();
  image_codecs::AllocationLedger::release(&ledger, block);
  const std::uint64_t after = resident_bytes();
  ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
  ::mallopt(M_TRIM_THRESHOLD, 128 << 10);
  ::malloc_trim(0);
  EXPECT_GE(held, before + block_bytes);
  EXPECT_LT(after, before + (std::uint64_t{1} << 20)) << "held " << held << ", " << after << " after the release";
  EXPECT_EQ(ledger.live(), 0u);
}

}  // namespace
}  // namespace morvalen
