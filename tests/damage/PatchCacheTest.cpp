#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "damage/PatchCache.h"
#include "gpu/GpuFixture.h"
#include "gpu/TextureHolder.h"

namespace morvalen {
namespace {

using states::PatchImage;

std::shared_ptr<const PatchImage> patch_of(std::vector<unsigned char> data, std::uint64_t width, std::uint64_t height,
                                           std::uint64_t id = 7) {
  return std::make_shared<const PatchImage>(PatchImage{id, std::move(data), width, height, 4});
}

// A 3 × 2 PNG whose red, green and blue differ per pixel.
std::vector<unsigned char> small_png() {
  cv::Mat image(2, 3, CV_8UC3);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 10, y * 20, 200);  // stored as BGR
  }
  std::vector<unsigned char> bytes;
  cv::imencode(".png", image, bytes);
  return bytes;
}

TEST(PatchCacheKey, IsThePlainSumOfItsParts) {
  const auto patch = patch_of(std::vector<unsigned char>(300), 16, 16, 0);
  EXPECT_EQ(patch_cache::get_hash(nullptr, patch, 2), 30016160200ull);

  const auto* queue = reinterpret_cast<const void*>(std::uintptr_t{0x1000});
  const auto with_id = patch_of(std::vector<unsigned char>(300), 16, 16, 5);
  EXPECT_EQ(patch_cache::get_hash(queue, with_id, 2), 0x1000ull + 5 + 30016160200ull);

  // The sum wraps around at 2^64.
  const auto wrapping = patch_of({1}, 0, 0, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(patch_cache::get_hash(nullptr, wrapping, 1), 100000000ull + 100 - 1);
}

using PatchCacheTest = test::GpuTest;

TEST_F(PatchCacheTest, MakesOneTexturePerQueuePatchAndIndexAndReusesIt) {
  patch_cache patches;
  const auto patch = patch_of(small_png(), 3, 2);
  const auto texture = patches.get_patch(queue(), patch, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->get_pixel_format(), TextureDesc::rgba8);
  EXPECT_EQ(std::pair(texture->get_width(), texture->get_height()), std::pair(std::size_t{3}, std::size_t{2}));
  const auto texels = stored(*texture);
  ASSERT_GE(texels.size(), 24u);
  // Pixel (2, 1): red 20, green 20, blue 200, alpha 255.
  const std::size_t at = (1 * 3 + 2) * 4;
  EXPECT_EQ(std::vector<int>({int(texels[at]), int(texels[at + 1]), int(texels[at + 2]), int(texels[at + 3])}),
            std::vector<int>({200, 20, 20, 255}));

  EXPECT_EQ(patches.get_patch(queue(), patch, 0), texture);
  // An equal patch in another object has the same key and shares the texture.
  EXPECT_EQ(patches.get_patch(queue(), patch_of(small_png(), 3, 2), 0), texture);

  const auto other_index = patches.get_patch(queue(), patch, 1);
  ASSERT_NE(other_index, nullptr);
  EXPECT_NE(other_index, texture);

  const auto other_device = test::attach_device();
  const CommandQueueLease other_queue = cache.borrow_command_queue(other_device->registry_id());
  const auto other = patches.get_patch(other_queue.get(), patch, 0);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, texture);
  EXPECT_EQ(other->get_command_queue(), other_queue.get());

  patches.invalidate();
  const auto remade = patches.get_patch(queue(), patch, 0);
  ASSERT_NE(remade, nullptr);
  EXPECT_NE(remade, texture);
}

TEST_F(PatchCacheTest, EmptyOrBrokenPatchesGiveNoTextureAndAreTriedAgain) {
  patch_cache patches;
  EXPECT_EQ(patches.get_patch(queue(), nullptr, 0), nullptr);
  EXPECT_EQ(patches.get_patch(queue(), patch_of({}, 3, 2), 0), nullptr);

  // The key does not read the bytes: a broken image and a valid one of the same length share it.
  // So a later call with the valid one tells a retry (a texture) from a cached failure (none).
  std::vector<unsigned char> damaged = small_png();
  damaged[1] = 'X';  // no PNG signature any more
  const auto broken = patch_of(damaged, 3, 2);
  const auto valid = patch_of(small_png(), 3, 2);
  ASSERT_EQ(patch_cache::get_hash(queue(), broken, 0), patch_cache::get_hash(queue(), valid, 0));
  EXPECT_EQ(patches.get_patch(queue(), broken, 0), nullptr);
  EXPECT_EQ(patches.get_patch(queue(), broken, 0), nullptr);
  const auto texture = patches.get_patch(queue(), valid, 0);
  ASSERT_NE(texture, nullptr) << "the failure was cached";
  // Now the key holds a texture, and a hit decodes nothing: even the broken bytes get it.
  EXPECT_EQ(patches.get_patch(queue(), broken, 0), texture);
}

}  // namespace
}  // namespace morvalen
