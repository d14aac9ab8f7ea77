/*
 * Tests the patch repository and its bundles: the process-wide repository holds the three built-in
 * bundles in a fixed order, and each bundle sorts its decoded images into buckets by pixel area,
 * pads and shuffles them, and looks them up by area and index. Test images are grey PNGs encoded
 * with OpenCV. Bucket contents are compared as sorted byte strings, so the shuffled order does not
 * matter. `header_area` reads each PNG's own header to group the table images without relying on
 * the bundle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "damage/DamageKinds.h"
#include "damage/FilmDamage.h"
#include "damage/PatchBundle.h"
#include "damage/PatchRepo.h"
#include "damage/images/PatchTables.h"

namespace morvalen {
namespace {

using Images = PatchBundle::Images;
using states::PatchImage;

// Bundle ids in repository order; the first test checks that `string_hash("dust")` gives
// `dust_id`.
constexpr std::uint64_t dust_id = 12017230369643759936ull;
constexpr std::uint64_t hairs_id = 14614881960020608419ull;
constexpr std::uint64_t scratches_id = 8207586146932372919ull;

// An 8-bit RGB PNG of the size, its grey level telling the images apart.
std::vector<unsigned char> png(int width, int height, int level) {
  const cv::Mat image(height, width, CV_8UC3, cv::Scalar(level, level, level));
  std::vector<unsigned char> bytes;
  cv::imencode(".png", image, bytes);
  return bytes;
}

// The pixel area that a PNG's header states.
std::uint64_t header_area(const std::vector<unsigned char>& png_bytes) {
  // PNG stores integers big-endian, most significant byte first.
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t{png_bytes[at]} << 24) | (std::uint32_t{png_bytes[at + 1]} << 16) |
           (std::uint32_t{png_bytes[at + 2]} << 8) | std::uint32_t{png_bytes[at + 3]};
  };
  // Width and height are the first fields of the IHDR chunk, at bytes 16 and 20, after the 8-byte
  // signature and the chunk's 4-byte length and 4-byte type. A 16×16 dust image gives an area of
  // 256.
  return std::uint64_t{be32(16)} * be32(20);
}

// Images as text, so that sets of them compare in any order.
std::string text_of(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The bytes of every patch in one bucket, sorted so that buckets with the same images compare
// equal whatever their order.
std::vector<std::string> bucket_data(const PatchBundle& bundle, std::uint64_t size) {
  std::vector<std::string> data;
  for (std::uint64_t i = 0; i < bundle.get_patch_count(size); ++i)
    data.push_back(text_of(bundle.get_patch(size, i)->data));
  return sorted(std::move(data));
}

const patch_repo& repository() { return SimpleSingleton<patch_repo>::Instance(); }

TEST(PatchRepo, HoldsTheThreeBuiltInBundlesUnderTheirKeysHashes) {
  EXPECT_EQ(repository().get_bundle_ids(), (std::vector<std::uint64_t>{dust_id, hairs_id, scratches_id}));
  EXPECT_EQ(string_hash("dust"), dust_id);
  EXPECT_EQ(&SimpleSingleton<patch_repo>::Instance(), &repository());

  // An id that is not in the repository gives no bundle.
  EXPECT_EQ(repository().get_patch_bundle(0), nullptr);
  EXPECT_EQ(repository().get_bundle_ids().size(), 3u);

  // A default settings record lists the repository's kinds, in its order.
  const states::FilmDamage damage;
  ASSERT_EQ(damage.get_damage_type_count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto bundle = repository().get_patch_bundle(repository().get_bundle_ids()[i]);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(damage.get_damage_types()[i].id, bundle->get_damage_type().id);
    EXPECT_EQ(damage.get_damage_types()[i].name, bundle->get_damage_type().name);
  }
}

// Each bucket keeps every image of its group exactly once: none padded, none cut, none lost.
TEST(PatchRepo, BuiltInBundlesHoldEachImageOfTheirTableOnceByArea) {
  struct Case {
    std::uint64_t id;
    const char* name;
    const Images* table;
    std::vector<std::uint64_t> sizes;
    std::uint64_t per_size;
  };
  // Sizes are areas, in ascending order: dust runs from 16×16 = 256 to 128×128 = 16384, and
  // scratches from 64×128 = 8192 to 256×1024 = 262144.
  const Case cases[] = {
      {dust_id, "Dust", &morvalen_dust_default_patches, {256, 1024, 4096, 16384}, 200},
      {hairs_id, "Hairs", &morvalen_hairs_default_patches, {4096, 16384, 65536}, 200},
      {scratches_id, "Scratches", &morvalen_scratches_default_patches, {8192, 32768, 65536, 262144}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bundle = repository().get_patch_bundle(c.id);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->get_damage_type().name, c.name);
    ASSERT_EQ(bundle->get_sizes(), c.sizes);

    std::map<std::uint64_t, std::vector<std::string>> groups;
    // Groups the table's own images by the area in their headers, to check each bucket against.
    for (const auto& image : *c.table) groups[header_area(image)].push_back(text_of(image));
    for (const std::uint64_t size : c.sizes) {
      SCOPED_TRACE(size);
      ASSERT_EQ(bundle->get_patch_count(size), c.per_size);
      EXPECT_EQ(bucket_data(*bundle, size), sorted(groups[size]));
      for (std::uint64_t i = 0; i < c.per_size; ++i) {
        const auto patch = bundle->get_patch(size, i);
        EXPECT_EQ(patch->id, c.id);
        EXPECT_EQ(patch->width * patch->height, size);
        EXPECT_EQ(patch->channels, 4u);
        EXPECT_EQ(patch->type, states::PatchType::standard);
      }
    }
  }
  const auto scratches = repository().get_patch_bundle(scratches_id);
  // The bucket of area 262144 holds the 256-wide, 1024-tall images, so the width and height come
  // from the image and are not swapped.
  const auto tall = scratches->get_patch(262144, 0);
  EXPECT_EQ(std::pair(tall->width, tall->height), std::pair(std::uint64_t{256}, std::uint64_t{1024}));
}

TEST(PatchBundle, LooksUpByExactAreaAndIndexModuloTheBucket) {
  const auto dust = repository().get_patch_bundle(dust_id);
  EXPECT_EQ(dust->get_patch_count(100), 0u);
  EXPECT_EQ(dust->get_patch(100, 0), nullptr);
  // The index wraps around the bucket's count: with 200 patches, index 200·7 + 13 = 1413 gives
  // patch 13.
  EXPECT_EQ(dust->get_patch(256, 200), dust->get_patch(256, 0));
  EXPECT_EQ(dust->get_patch(256, 200 * 7 + 13), dust->get_patch(256, 13));
  // Different indices give different patches.
  EXPECT_NE(dust->get_patch(256, 1), dust->get_patch(256, 0));
}

// Buckets fill to the largest bucket's size, the smaller ones with repeats of their own images.
TEST(PatchBundle, PadsSmallerBucketsWithRepeatsUpToTheLargest) {
  // Three images are 4×4 (area 16) and one is 2×3 (area 6), so the area-6 bucket is filled up to 3
  // with copies of its one image.
  const Images images = {png(4, 4, 10), png(4, 4, 20), png(2, 3, 30), png(4, 4, 40)};
  const PatchBundle bundle(impl::hairs, images, states::PatchType::standard, 512);
  ASSERT_EQ(bundle.get_sizes(), (std::vector<std::uint64_t>{6, 16}));
  EXPECT_EQ(bundle.get_patch_count(16), 3u);
  EXPECT_EQ(bundle.get_patch_count(6), 3u);
  EXPECT_EQ(bucket_data(bundle, 6), std::vector<std::string>(3, text_of(images[2])));
  EXPECT_EQ(bucket_data(bundle, 16), sorted({text_of(images[0]), text_of(images[1]), text_of(images[3])}));
  EXPECT_EQ(bundle.get_patch(6, 0)->id, string_hash("hairs"));
  EXPECT_EQ(bundle.get_damage_type().name, "Hairs");
}

TEST(PatchBundle, SmallCountsEmptyListsAndUndecodableImages) {
  // The last argument bounds the count per bucket: 2 leaves two patches in each of dust's four
  // buckets, while 512 leaves the counts of 3 and 40 in these tests as they are.
  const PatchBundle two(impl::dust, morvalen_dust_default_patches, states::PatchType::standard, 2);
  EXPECT_EQ(two.get_sizes(), (std::vector<std::uint64_t>{256, 1024, 4096, 16384}));
  for (const std::uint64_t size : two.get_sizes()) EXPECT_EQ(two.get_patch_count(size), 2u) << size;

  const PatchBundle empty(impl::dust, {}, states::PatchType::standard, 512);
  EXPECT_TRUE(empty.get_sizes().empty());
  EXPECT_EQ(empty.get_patch(256, 0), nullptr);

  // A broken image is left out; the others still load.
  const Images mixed = {png(4, 4, 1), {0x89, 'P', 'N', 'G', 1, 2, 3}, {}, png(4, 4, 2)};
  // The two valid 4×4 images fill a single bucket of area 16; the broken and empty entries are
  // left out.
  const PatchBundle partly(impl::dust, mixed, states::PatchType::standard, 512);
  EXPECT_EQ(partly.get_sizes(), (std::vector<std::uint64_t>{16}));
  EXPECT_EQ(partly.get_patch_count(16), 2u);

  const PatchBundle broken(impl::dust, {{1, 2, 3}}, states::PatchType::standard, 512);
  EXPECT_TRUE(broken.get_sizes().empty());
}

// Each bucket is shuffled on its own: over a few bundles the first patch of a bucket varies.
TEST(PatchBundle, ShufflesEachBucket) {
  Images images;
  // Forty 2×2 images that differ in grey level all share the area-4 bucket.
  for (int level = 0; level < 40; ++level) images.push_back(png(2, 2, level));
  std::set<std::string> firsts;
  for (int i = 0; i < 8; ++i) {
    const PatchBundle bundle(impl::dust, images, states::PatchType::standard, 512);
    ASSERT_EQ(bundle.get_patch_count(4), 40u);
    firsts.insert(text_of(bundle.get_patch(4, 0)->data));
  }
  // Across eight bundles built from the same images, the first patch must not always be the same
  // one.
  EXPECT_GT(firsts.size(), 1u);
}

}  // namespace
}  // namespace morvalen
