// The storage pool when the machine has no memory left for its own note of a released block:
// storage is released while exceptions pass (a frame failing for want of memory drops its
// textures), so a release that allocates must not throw. The block is freed instead of kept.
#include <gtest/gtest.h>

#include <cstddef>

#include "mtl/Storage.h"
#include "support/AllocationCounting.h"

namespace morvalen::mtl {
namespace {

TEST(StoragePoolShortOfMemory, AReleasedBlockIsFreedWhenItCannotBeKept) {
  if (!test::allocations_counted) {
    GTEST_SKIP() << "the sanitizer's allocator owns malloc, so this program cannot make an allocation fail";
  }
  StoragePool& pool = StoragePool::instance();
  const std::size_t saved = pool.capacity();
  pool.set_capacity(0);
  pool.set_capacity(std::size_t{64} << 20);
  {
    Storage storage(StoragePool::minimum_pooled_length);
    ASSERT_FALSE(storage.empty());
    // The next allocation fails: the pool's note of the block.
    const test::AllocationFailure failing(1, 0);
    storage = Storage();
    EXPECT_TRUE(failing.failed());
  }
  EXPECT_EQ(pool.pooled_bytes(), 0u);
  {
    Storage storage(StoragePool::minimum_pooled_length);
  }
  EXPECT_EQ(pool.pooled_bytes(), StoragePool::minimum_pooled_length);
  pool.set_capacity(saved);
}

}  // namespace
}  // namespace morvalen::mtl
