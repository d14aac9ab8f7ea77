#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "MtlFixture.h"
#include "mtl/Storage.h"
#include "mtl/SystemDevices.h"
#include "mtl/Texture.h"
#include "shaders/abi/filters/Pass.h"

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

// Frame-sized blocks, below and above the length from which blocks are mapped on their own and
// not a whole number of pages: fresh ones read as zeros and can be written to their last byte,
// are taken again from the pool, and are given back when the pool lets them go.
TEST_F(StoragePoolTest, FrameSizedBlocksReadAsZerosAndReturnToThePool) {
  StoragePool& pool = StoragePool::instance();
  pool.set_capacity(std::size_t{128} << 20);
  for (const std::size_t length : {(std::size_t{8} << 20) - 1, std::size_t{8} << 20, (std::size_t{8} << 20) + 4097,
                                   std::size_t{1920} * 1080 * 16 + 3}) {
    const std::byte* first_block = nullptr;
    {
      const Storage fresh(length);
      ASSERT_FALSE(fresh.empty()) << length;
      first_block = fresh.data();
      for (std::size_t i = 0; i < length; i += 4093) ASSERT_EQ(fresh.data()[i], std::byte{0}) << length << " at " << i;
      ASSERT_EQ(fresh.data()[length - 1], std::byte{0}) << length;
      std::memset(fresh.data(), 0x5A, length);
    }
    EXPECT_EQ(pool.pooled_bytes(), length);
    {
      const Storage reused(length);
      EXPECT_EQ(reused.data(), first_block) << length;
      for (std::size_t i = 0; i < length; i += 4093) ASSERT_EQ(reused.data()[i], std::byte{0}) << length << " at " << i;
    }
    pool.set_capacity(0);  // the block is let go
    EXPECT_EQ(pool.pooled_bytes(), 0u);
    pool.set_capacity(std::size_t{128} << 20);
  }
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

// A texture of recycled storage: its block held bytes of an earlier texture.
class RecycledTextureTest : public test::MtlTest {
protected:
  void SetUp() override {
    saved_ = StoragePool::instance().capacity();
    StoragePool::instance().set_capacity(0);
    StoragePool::instance().set_capacity(64 << 20);
  }
  void TearDown() override { StoragePool::instance().set_capacity(saved_); }

  std::shared_ptr<Texture> recycled(std::size_t width, std::size_t height) {
    {
      const auto earlier = texture(PixelFormat::rgba32_float, width, height);
      std::memset(earlier->gpu_contents(), 0x5A, earlier->allocated_size());
    }
    auto reused = texture(PixelFormat::rgba32_float, width, height);
    EXPECT_TRUE(reused->clear_pending());
    return reused;
  }

  std::shared_ptr<Texture> filled(std::size_t width, std::size_t height, float value) {
    const auto t = texture(PixelFormat::rgba32_float, width, height);
    const std::vector<float> texels(width * height * 4, value);
    t->replace_region(Region{{}, {width, height, 1}}, 0, texels.data(), width * 16);
    return t;
  }

  // Runs the pass from `source` into `destination` over a grid of `columns` × `rows` threads.
  CommandBuffer::Status pass(Texture& source, Texture& destination, std::size_t columns, std::size_t rows) {
    auto buffer = queue->command_buffer();
    auto& encoder = buffer->compute_command_encoder();
    encoder.set_compute_pipeline_state(pipeline(shaders::abi::pass::name));
    encoder.set_texture(&source, shaders::abi::pass::source);
    encoder.set_texture(&destination, shaders::abi::pass::destination);
    encoder.dispatch_threadgroups({columns, rows, 1}, {1, 1, 1});
    encoder.end_encoding();
    ::testing::internal::CaptureStderr();
    buffer->commit();
    ::testing::internal::GetCapturedStderr();
    return buffer->status();
  }

  // The texels of a texture in float, read back as the CPU reads them.
  static std::vector<float> texels_of(const Texture& t) {
    std::vector<float> texels(t.width() * t.height() * 4);
    t.get_bytes(texels.data(), t.width() * 16, Region{{}, {t.width(), t.height(), 1}}, 0);
    return texels;
  }

  std::size_t saved_ = 0;
};

TEST_F(RecycledTextureTest, AFunctionThatOverwritesItWholeLeavesNothingOfTheEarlierBytes) {
  const auto source = filled(300, 200, 0.25f);
  const auto destination = recycled(300, 200);
  EXPECT_EQ(pass(*source, *destination, 300, 200), CommandBuffer::Status::completed);
  for (const float v : texels_of(*destination)) ASSERT_EQ(v, 0.25f);
}

// Wherever nothing wrote the texture, it reads as zeros, as a new one does.
TEST_F(RecycledTextureTest, WhatNoWriterCoveredReadsAsZeros) {
  const auto source = filled(300, 200, 0.25f);
  // The grid covers the left half only.
  auto half = recycled(300, 200);
  EXPECT_EQ(pass(*source, *half, 150, 200), CommandBuffer::Status::completed);
  const std::vector<float> texels = texels_of(*half);
  for (std::size_t i = 0; i < texels.size(); ++i) ASSERT_EQ(texels[i], (i / 4) % 300 < 150 ? 0.25f : 0.0f) << i;
  // Read where it is written: the texture is the pass's source as well.
  auto in_place = recycled(300, 200);
  EXPECT_EQ(pass(*in_place, *in_place, 300, 200), CommandBuffer::Status::completed);
  for (const float v : texels_of(*in_place)) ASSERT_EQ(v, 0.0f);
  // The function fails before it writes (the destination may not be written).
  TextureDescriptor read_only;
  read_only.pixel_format = PixelFormat::rgba32_float;
  read_only.width = 300;
  read_only.height = 200;
  std::shared_ptr<Texture> unwritable;
  {
    const auto earlier = texture(PixelFormat::rgba32_float, 300, 200);
    std::memset(earlier->gpu_contents(), 0x5A, earlier->allocated_size());
  }
  unwritable = device->new_texture(read_only);
  ASSERT_TRUE(unwritable->clear_pending());
  EXPECT_EQ(pass(*source, *unwritable, 300, 200), CommandBuffer::Status::error);
  for (const float v : texels_of(*unwritable)) ASSERT_EQ(v, 0.0f);
  // Bytes copied into a part of it from the CPU.
  auto part = recycled(300, 200);
  const std::vector<float> row(300 * 4, 2.0f);
  part->replace_region(Region{{0, 7, 0}, {300, 1, 1}}, 0, row.data(), 300 * 16);
  const std::vector<float> after = texels_of(*part);
  for (std::size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], i / (300 * 4) == 7 ? 2.0f : 0.0f) << i;
}

TEST_F(RecycledTextureTest, ThreadsThatReadItFirstTogetherAllSeeZeros) {
  const auto texture = recycled(512, 512);
  std::vector<std::thread> readers;
  std::atomic<std::size_t> non_zero{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      const std::byte* bytes = texture->gpu_contents();
      for (std::size_t i = 0; i < texture->allocated_size(); i += 64) {
        if (bytes[i] != std::byte{0}) ++non_zero;
      }
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(non_zero.load(), 0u);
}

}  // namespace
}  // namespace morvalen::mtl
