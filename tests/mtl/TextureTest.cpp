/*
 * Tests for CPU copies into and out of textures and for the description a texture hands to
 * shaders. replace_region and get_bytes move a region between memory and the texture using the
 * caller's row and image strides. Calls that break a rule throw ValidationError, and argument()
 * reports the storage pointer and strides. make_texture builds rgba8_uint textures on the default
 * device, so each texel is 4 bytes.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "mtl/SystemDevices.h"
#include "mtl/Texture.h"
#include "mtl/Validation.h"

namespace morvalen::mtl {
namespace {

// rgba8_uint takes 4 bytes per texel, so a row of width texels is width × 4 bytes.
std::shared_ptr<Texture> make_texture(TextureType type, std::size_t width, std::size_t height, std::size_t depth,
                                      StorageMode storage = StorageMode::shared) {
  TextureDescriptor descriptor;
  descriptor.texture_type = type;
  descriptor.pixel_format = PixelFormat::rgba8_uint;
  descriptor.width = width;
  descriptor.height = height;
  descriptor.depth = depth;
  descriptor.storage_mode = storage;
  return create_system_default_device()->new_texture(descriptor);
}

std::vector<std::uint8_t> counting(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  // Fills with 1, 2, 3 and so on, so each byte's value shows the position it came from: for 60
  // bytes, the values 1 to 60.
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  return bytes;
}

TEST(Texture, RegionsGoInAndOutWithTheirStrides) {
  const auto texture = make_texture(TextureType::type_3d, 4, 3, 2);
  // A 2 × 2 × 2 region at (1, 1, 0) from memory with padded rows (12 bytes) and images (30 bytes).
  const std::vector<std::uint8_t> source = counting(60);
  // The region is 8 bytes per row, so source rows are padded by 4 bytes. Each image holds 2 rows
  // (24 bytes) plus 6 bytes of padding.
  texture->replace_region(Region{{1, 1, 0}, {2, 2, 2}}, 0, 0, source.data(), 12, 30);
  std::vector<std::uint8_t> all(4 * 3 * 2 * 4);
  // It reads all back with tight strides: 4 texels × 4 = 16 bytes per row, and 16 × 3 = 48 bytes
  // per image.
  texture->get_bytes(all.data(), 16, 48, Region{{}, {4, 3, 2}}, 0, 0);
  // Texel (1, 1, 0) starts at 16 + 4 and holds the region's first 8 bytes of row 0.
  EXPECT_EQ(all[20], 1);
  // all[20..27] are source bytes 0..7, which hold the values 1..8.
  EXPECT_EQ(all[27], 8);
  // Row 2 starts at 32, and texel 1 adds 4, giving 36, which holds source byte 12 (value 13).
  EXPECT_EQ(all[36], 13);       // (1, 2, 0): the region's second row, 12 bytes on
  // 48 + 20 = 68 holds source byte 30 (value 31).
  EXPECT_EQ(all[48 + 20], 31);  // (1, 1, 1): the second image, 30 bytes on
  EXPECT_EQ(all[0], 0);
  EXPECT_EQ(all[16 + 12], 0);  // (3, 1, 0) outside the region

  std::vector<std::uint8_t> back(2 * 4);
  // The overload without an image stride reads texels 1 and 2 of row 2, which are source bytes
  // 12..19 (values 13..20).
  texture->get_bytes(back.data(), 8, Region{{1, 2, 0}, {2, 1, 1}}, 0);
  EXPECT_EQ(back, std::vector<std::uint8_t>({13, 14, 15, 16, 17, 18, 19, 20}));
}

TEST(Texture, CpuAccessBreakingTheRulesIsRefused) {
  const auto texture = make_texture(TextureType::type_2d, 4, 4, 1);
  std::vector<std::uint8_t> bytes(4 * 4 * 4);
  const auto refused = [&](auto call) { EXPECT_THROW(call(), ValidationError); };
  // Each call breaks one rule: here x 1 + width 4 passes the width of 4. Next come a row stride of
  // 8 below the 16 needed, mip level 1, a null destination, and rows 3..4 past a height of 4.
  refused([&] { texture->replace_region(Region{{1, 0, 0}, {4, 1, 1}}, 0, bytes.data(), 16); });
  refused([&] { texture->replace_region(Region{{}, {4, 4, 1}}, 0, bytes.data(), 8); });
  refused([&] { texture->replace_region(Region{{}, {1, 1, 1}}, 1, bytes.data(), 4); });
  refused([&] { texture->get_bytes(nullptr, 16, Region{{}, {4, 4, 1}}, 0); });
  refused([&] { texture->get_bytes(bytes.data(), 16, Region{{0, 3, 0}, {4, 2, 1}}, 0); });
  // A private texture refuses CPU copies in both directions.
  const auto hidden = make_texture(TextureType::type_2d, 4, 4, 1, StorageMode::private_);
  refused([&] { hidden->replace_region(Region{{}, {4, 4, 1}}, 0, bytes.data(), 16); });
  refused([&] { hidden->get_bytes(bytes.data(), 16, Region{{}, {4, 4, 1}}, 0); });
}

TEST(Texture, ArgumentDescribesTheStorage) {
  const auto texture = make_texture(TextureType::type_3d, 5, 3, 2);
  const shaders::TextureArgument argument = texture->argument();
  EXPECT_EQ(argument.data, texture->gpu_contents());
  EXPECT_EQ(argument.pixel_format, 73u);
  EXPECT_EQ(argument.type, 7u);
  // A 5 × 3 rgba8_uint texture has rows of 5 × 4 = 20 bytes and images of 20 × 3 = 60 bytes.
  EXPECT_EQ(argument.bytes_per_row, 20u);
  EXPECT_EQ(argument.bytes_per_image, 60u);
  EXPECT_EQ(argument.depth, 2u);
}

}  // namespace
}  // namespace morvalen::mtl
