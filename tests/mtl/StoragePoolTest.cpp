#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "mtl/Storage.h"
#include "mtl/SystemDevices.h"
#include "mtl/Texture.h"

namespace morvalen::mtl {
namespace {

// Sets the pool's capacity for one test (AddressSanitizer builds start with none).
class StoragePoolTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = StoragePool::instance().capacity();
    StoragePool::instance().set_capacity(0);
    StoragePool::instance().set_capacity(64 << 20);
  }
  void TearDown() override { StoragePool::instance().set_capacity(saved_); }

  std::size_t saved_ = 0;
};

TEST_F(StoragePoolTest, AReusedBlockReadsAsZeros) {
  const auto device = create_system_default_device();
  TextureDescriptor descriptor;
  descriptor.pixel_format = PixelFormat::rgba32_float;
  descriptor.width = 256;
  descriptor.height = 256;
  const std::byte* first_block = nullptr;
  {
    const auto texture = device->new_texture(descriptor);
    first_block = texture->gpu_contents();
    std::memset(texture->gpu_contents(), 0x5A, texture->allocated_size());
  }
  EXPECT_EQ(StoragePool::instance().pooled_bytes(), 256u * 256 * 16);
  // Another format of the same byte length takes the same block, cleared.
  descriptor.pixel_format = PixelFormat::rgba16_float;
  descriptor.width = 512;
  const auto reused = device->new_texture(descriptor);
  EXPECT_EQ(reused->gpu_contents(), first_block);
  EXPECT_EQ(StoragePool::instance().pooled_bytes(), 0u);
  for (std::size_t i = 0; i < reused->allocated_size(); ++i) ASSERT_EQ(reused->gpu_contents()[i], std::byte{0}) << i;
}

TEST_F(StoragePoolTest, KeepsTheNewestBlocksWithinItsCapacity) {
  StoragePool& pool = StoragePool::instance();
  pool.set_capacity(3 << 20);
  std::optional<Storage> a(std::in_place, 1 << 20);
  std::optional<Storage> b(std::in_place, 1 << 20);
  std::optional<Storage> c(std::in_place, 2 << 20);
  a.reset();
  b.reset();
  { Storage small(1000); }  // below the pooled length: freed at once
  EXPECT_EQ(pool.pooled_bytes(), std::size_t{2} << 20);
  c.reset();  // a, the oldest, makes room
  EXPECT_EQ(pool.pooled_bytes(), std::size_t{3} << 20);
  pool.set_capacity(2 << 20);  // b goes
  EXPECT_EQ(pool.pooled_bytes(), std::size_t{2} << 20);
  { Storage too_big(4 << 20); }  // longer than the capacity: freed, nothing evicted
  EXPECT_EQ(pool.pooled_bytes(), std::size_t{2} << 20);
  const Storage d(2 << 20);  // takes c's block
  EXPECT_EQ(pool.pooled_bytes(), 0u);
}

}  // namespace
}  // namespace morvalen::mtl
