/*
 * Tests the overlay image cache: how a texture's width picks a size class, how the cache key is
 * summed, and how table entries are decoded into float textures once per key. The cache also
 * forgets failures, and the two process-wide legend caches are checked too. TestImages supplies
 * its own entry table and kind number 7, so the key arithmetic and decoding can be checked against
 * small PNGs made with OpenCV. The fixture's three one-colour PNGs use 8-bit values whose k / 256
 * floats are exact.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "OverlayTesting.h"
#include "kernels/overlay/ImageCache.h"
#include "support/TempDir.h"

namespace morvalen::test {
namespace {

using overlay::ItemInfo;
using overlay::Resolution;

// A 4 × 2 RGBA PNG of one colour.
std::vector<std::uint8_t> png_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // OpenCV's four-channel images are in B, G, R, A order, so the scalar lists blue first for the
  // PNG to carry the requested red, green and blue.
  const cv::Mat bgra(2, 4, CV_8UC4, cv::Scalar(b, g, r, a));
  std::vector<std::uint8_t> png;
  // EXPECT and not ASSERT, because gtest's fatal assertions cannot be used in a function that
  // returns a value; a failed encode leaves the vector empty.
  EXPECT_TRUE(cv::imencode(".png", bgra, png));
  return png;
}

// An image kind over a table of the test's own.
class TestImages final : public overlay::image_cache {
public:
  // The 7 passed to the base is the kind number that appears as "+ 7" in every expected key below.
  explicit TestImages(std::vector<ItemInfo> table) : image_cache(7), table_(std::move(table)) {}
  using image_cache::get;
  const std::vector<ItemInfo>& available() const override { return table_; }
  std::shared_ptr<TextureHolder> get(const void* command_queue, Resolution resolution,
                                     const _MVLN_StreamSpace_& space) override {
    // Looks the entry up in the table that available() returns.
    return get_from_table(command_queue, resolution, space);
  }

private:
  std::vector<ItemInfo> table_;
};

class ImageCacheTest : public OverlayTest {
protected:
  static Texel first_texel(const std::shared_ptr<TextureHolder>& texture) { return texels_of(*texture).front(); }

  // 128 / 256 = 0.5, 64 / 256 = 0.25 and 32 / 256 = 0.125, with blue's alpha 128 giving 0.5, so
  // the expected texels compare exactly.
  const std::vector<std::uint8_t> red = png_of(128, 0, 0, 255);
  const std::vector<std::uint8_t> green = png_of(0, 64, 0, 255);
  const std::vector<std::uint8_t> blue = png_of(0, 0, 32, 128);
};

TEST_F(ImageCacheTest, SizeClassFollowsTheWidth) {
  struct Case {
    std::size_t width;
    Resolution expected;
  };
  // Each class boundary is checked on both sides: 1024 and 1025, 4096 and 4097.
  for (const Case c :
       {Case{1, overlay::resolution_1k}, Case{1024, overlay::resolution_1k}, Case{1025, overlay::resolution_4k},
        Case{4096, overlay::resolution_4k}, Case{4097, overlay::resolution_8k}}) {
    EXPECT_EQ(overlay::resolution_from(blank(c.width, 2, TextureDesc::rgba8)), c.expected) << c.width;
  }
  // A null texture falls to the smallest class.
  EXPECT_EQ(overlay::resolution_from(nullptr), overlay::resolution_1k);
}

// queue address + size class + kind number + 1000 × space type, wrapping in 64 bits.
TEST_F(ImageCacheTest, KeyIsTheWrappingSumOfQueueClassKindAndSpaceType) {
  TestImages images({});
  _MVLN_StreamSpace_ space = stream_space_identity();
  const auto queue_at = [](std::uintptr_t address) { return reinterpret_cast<const void*>(address); };
  // The 4k class counts 1 and the 8k class 2; the identity space adds nothing, so 0x1000 + 1 + 7.
  EXPECT_EQ(images.key_of(queue_at(0x1000), overlay::resolution_4k, space), 0x1000u + 1 + 7);
  space.type = static_cast<MVLN_StreamSpace_Type>(30);
  EXPECT_EQ(images.key_of(queue_at(0x1000), overlay::resolution_8k, space), 0x1000u + 2 + 7 + 30000);
  space.type = static_cast<MVLN_StreamSpace_Type>(-1);
  // A negative space type subtracts 1000.
  EXPECT_EQ(images.key_of(queue_at(0x1000), overlay::resolution_1k, space), 0x1000u + 7 - 1000);
  space.type = static_cast<MVLN_StreamSpace_Type>(1);
  // The all-ones address is −1 modulo 2^64, so the sum wraps to 7 + 1000 − 1.
  EXPECT_EQ(images.key_of(queue_at(~std::uintptr_t{0}), overlay::resolution_1k, space), 7u + 1000 - 1);
}

// The first entry of the size class is decoded, once per queue, class and space type; the
// texture holds the PNG's 8-bit values as k / 256 in 32-bit floats.
TEST_F(ImageCacheTest, DecodesTheFirstEntryOfTheClassOncePerKey) {
  TestImages images({{overlay::resolution_1k, "red", red.data(), red.size()},
                     {overlay::resolution_4k, "green", green.data(), green.size()},
                     {overlay::resolution_4k, "blue", blue.data(), blue.size()}});
  // The next two checks show that this default form shares its key with class 1k and the identity
  // space.
  const auto texture = images.get(queue());
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->get_width(), 4u);
  EXPECT_EQ(texture->get_height(), 2u);
  EXPECT_EQ(texture->get_pixel_format(), TextureDesc::rgba32float);
  // Alpha 255 becomes 255 / 256, not 1.
  EXPECT_EQ(first_texel(texture), (Texel{0.5f, 0.0f, 0.0f, 255.0f / 256.0f}));

  EXPECT_EQ(images.get(queue(), overlay::resolution_1k), texture);
  EXPECT_EQ(images.get(queue(), overlay::resolution_1k, stream_space_identity()), texture);

  // The 4k class takes green, the first of its two entries; blue is never decoded from the table.
  const auto second_class = images.get(queue(), overlay::resolution_4k);
  ASSERT_TRUE(second_class);
  EXPECT_EQ(first_texel(second_class), (Texel{0.0f, 0.25f, 0.0f, 255.0f / 256.0f}));

  const auto other_queue_texture = images.get(other_queue());
  ASSERT_TRUE(other_queue_texture);
  EXPECT_NE(other_queue_texture, texture);
  // A different queue gives a separate texture, created on that queue.
  EXPECT_EQ(other_queue_texture->get_command_queue(), other_queue());

  _MVLN_StreamSpace_ space = stream_space_identity();
  space.type = static_cast<MVLN_StreamSpace_Type>(30);
  const auto other_space = images.get(queue(), overlay::resolution_1k, space);
  ASSERT_TRUE(other_space);
  EXPECT_NE(other_space, texture);
  // The space enters the key only: the image is used as decoded.
  EXPECT_EQ(first_texel(other_space), first_texel(texture));

  // With no 8k entry in the table, the result is empty.
  EXPECT_FALSE(images.get(queue(), overlay::resolution_8k)) << "no entry for the class";
}

// Nothing usable gives an empty texture and stores nothing, so that good bytes under the same
// key are decoded afterwards.
TEST_F(ImageCacheTest, FailuresGiveNothingAndAreNotRemembered) {
  // The entry claims ten bytes but has no data pointer.
  TestImages images({{overlay::resolution_1k, "missing", nullptr, 10}});
  const _MVLN_StreamSpace_ space = stream_space_identity();
  EXPECT_FALSE(images.get(queue())) << "an entry without data";
  EXPECT_FALSE(images.get(queue(), overlay::resolution_1k, nullptr, 100, space));
  EXPECT_FALSE(images.get(queue(), overlay::resolution_1k, std::vector<std::uint8_t>{}, space));
  // The PNG cut to 40 bytes fails to decode, so nothing is stored for the key.
  const std::vector<std::uint8_t> damaged(red.begin(), red.begin() + 40);
  EXPECT_FALSE(images.get(queue(), overlay::resolution_1k, damaged, space));
  const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_FALSE(images.get(queue(), overlay::resolution_1k, text, space));

  // The same key still decodes after five failures, because none of them were stored.
  const auto texture = images.get(queue(), overlay::resolution_1k, red, space);
  ASSERT_TRUE(texture);
  EXPECT_EQ(first_texel(texture), (Texel{0.5f, 0.0f, 0.0f, 255.0f / 256.0f}));
}

// The file form fills the same entries; the path is not part of the key.
TEST_F(ImageCacheTest, FileFormFillsTheSameEntries) {
  TempDir dir;
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream is closed at the end of the full expression, so the file is complete
    // before it is returned.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return dir / name;
  };
  TestImages images({});
  const _MVLN_StreamSpace_ space = stream_space_identity();
  EXPECT_FALSE(images.get(queue(), overlay::resolution_1k, dir / "absent.png", space));
  EXPECT_FALSE(images.get(queue(), overlay::resolution_1k, write("text.png", {'x', 'y'}), space));

  const auto texture = images.get(queue(), overlay::resolution_1k, write("blue.png", blue), space);
  ASSERT_TRUE(texture);
  EXPECT_EQ(first_texel(texture), (Texel{0.0f, 0.0f, 0.125f, 0.5f}));
  // This key already holds blue, so the red file is not decoded and the cached texture comes back.
  EXPECT_EQ(images.get(queue(), overlay::resolution_1k, write("red.png", red), space), texture);
  // The byte form under the same key returns that texture as well.
  EXPECT_EQ(images.get(queue(), overlay::resolution_1k, green, space), texture);
}

// The two process-wide caches serve the embedded legend images, as 3840 × 2160 float textures.
TEST_F(ImageCacheTest, LegendCachesServeTheEmbeddedImages) {
  auto& gradients = overlay::false_color_gradient_cache::Instance();
  auto& scales = overlay::false_color_scale_cache::Instance();
  // available() hands back the embedded tables themselves, not copies.
  EXPECT_EQ(&gradients.available(), &overlay::false_color_gradients);
  EXPECT_EQ(&scales.available(), &overlay::false_color_scales);
  // Instance() returns one object each time.
  EXPECT_EQ(&overlay::false_color_gradient_cache::Instance(), &gradients);

  const auto gradient = gradients.get(queue(), overlay::resolution_4k);
  const auto scale = scales.get(queue(), overlay::resolution_4k);
  ASSERT_TRUE(gradient);
  ASSERT_TRUE(scale);
  EXPECT_NE(gradient, scale);
  for (const auto& texture : {gradient, scale}) {
    EXPECT_EQ(texture->get_width(), 3840u);
    EXPECT_EQ(texture->get_height(), 2160u);
    EXPECT_EQ(texture->get_pixel_format(), TextureDesc::rgba32float);
  }
  // A second request under the same key returns the cached texture.
  EXPECT_EQ(gradients.get(queue(), overlay::resolution_4k), gradient);
}

}  // namespace
}  // namespace morvalen::test
