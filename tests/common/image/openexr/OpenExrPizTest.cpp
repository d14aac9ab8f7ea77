// PIZ chunks decompressed by the decoder's own Huffman decoder and OpenEXR's wavelet after the
// core library located them: sound ones read as OpenEXR's C++ reader reads them, pictures of
// every kind and every tile size among them, and every chunk whose data does not make exactly its
// own samples is refused as damaged (never rendered from words the decoder did not set).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "support/OpenExrWriting.h"
#include "support/ReadsAsOpenExr.h"
#include "support/hostile/OpenExrAnatomy.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Float RGB under PIZ (32 lines a chunk), `width` wide and `height` high.
test::ExrRecipe piz_rgb(int width, int height, Imf::PixelType type = Imf::FLOAT) {
  test::ExrRecipe recipe;
  recipe.compression = Imf::PIZ_COMPRESSION;
  recipe.window = {{0, 0}, {width - 1, height - 1}};
  recipe.channels = {{"R", type}, {"G", type}, {"B", type}};
  return recipe;
}

// The image of `recipe` with every chunk's data replaced by the first chunk's of `donor`.
Bytes chunks_replaced(const test::ExrRecipe& recipe, const test::ExrRecipe& donor) {
  test::OpenExrAnatomy anatomy = test::take_apart(test::write_openexr(recipe));
  const test::OpenExrAnatomy giver = test::take_apart(test::write_openexr(donor));
  for (test::OpenExrAnatomy::Chunk& chunk : anatomy.chunks) chunk.data = giver.chunks.front().data;
  return test::put_together(anatomy);
}

// Wide and narrow chunks (more than 128 bits of Huffman data, and less), half and float, over a
// data window away from the origin.
TEST(OpenExrPiz, SoundChunksReadAsOpenExrsCppReaderReadsThem) {
  test::ExrRecipe away = piz_rgb(64, 40);
  away.window = {{-3, -5}, {60, 34}};
  for (const test::ExrRecipe& recipe :
       {piz_rgb(300, 70), piz_rgb(300, 70, Imf::HALF), piz_rgb(1, 1), piz_rgb(2, 33, Imf::HALF), away}) {
    EXPECT_TRUE(test::reads_as_openexr_reads(test::write_openexr(recipe)));
  }
}

// Pictures as cameras and grades give them, whose chunks are often coded in short codes alone:
// a ramp, one value and a letterbox, in scan lines and in tiles of 16, 32 and 64 pixels (of one
// level and mipmapped), of one pixel, 33×33 and 200×100 (where that makes no more than 32 tiles:
// OpenEXR's writer takes long over each), in half and float RGB and half RGBA by turns.
TEST(OpenExrPiz, OrdinaryPicturesReadAsOpenExrsCppReaderReadsThem) {
  const struct {
    const char* name;
    test::ExrPicture picture;
  } pictures[] = {
      {"ramp", test::ExrPicture::ramp},
      {"constant", test::ExrPicture::constant},
      {"letterbox", test::ExrPicture::letterbox},
  };
  const struct {
    const char* name;
    std::vector<test::ExrChannel> channels;
  } channel_sets[] = {
      {"half RGB", {{"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}}},
      {"half RGBA", {{"A", Imf::HALF}, {"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}}},
      {"float RGB", {{"B"}, {"G"}, {"R"}}},
  };
  const struct {
    const char* name;
    test::ExrStorage storage;
    int tile;
  } storages[] = {
      {"scan lines", test::ExrStorage::scan_lines, 0},  {"tiles of 16", test::ExrStorage::tiles, 16},
      {"tiles of 32", test::ExrStorage::tiles, 32},     {"tiles of 64", test::ExrStorage::tiles, 64},
      {"mipmaps of 16", test::ExrStorage::mipmaps, 16}, {"mipmaps of 32", test::ExrStorage::mipmaps, 32},
      {"mipmaps of 64", test::ExrStorage::mipmaps, 64},
  };
  const Imath::V2i sizes[] = {{1, 1}, {33, 33}, {200, 100}};
  std::size_t turn = 0;
  for (const auto& picture : pictures) {
    for (const auto& storage : storages) {
      for (const Imath::V2i& size : sizes) {
        if (storage.tile != 0 &&
            (size.x + storage.tile - 1) / storage.tile * ((size.y + storage.tile - 1) / storage.tile) > 32) {
          continue;
        }
        const auto& channels = channel_sets[turn++ % std::size(channel_sets)];
        test::ExrRecipe recipe;
        recipe.compression = Imf::PIZ_COMPRESSION;
        recipe.picture = picture.picture;
        recipe.channels = channels.channels;
        recipe.storage = storage.storage;
        recipe.tile_width = recipe.tile_height = storage.tile;
        recipe.window = {{0, 0}, {size.x - 1, size.y - 1}};
        EXPECT_TRUE(test::reads_as_openexr_reads(test::write_openexr(recipe)))
            << picture.name << ", " << channels.name << ", " << storage.name << ", " << size.x << "x" << size.y;
      }
    }
  }
}

// Every chunk holds the sound PIZ data of another chunk: of fewer lines or pixels (the Huffman
// data ends before the chunk's samples do), of more, or of half floats for floats; each is refused
// as damaged, by the decompressor or, for data longer than the chunk's samples, before it.
TEST(OpenExrPiz, ChunksWhoseDataMakeOtherSamplesAreRefused) {
  const std::string undecompressed = "Decode pipeline unable to decompress data";
  const struct {
    const char* name;
    test::ExrRecipe image, donor;
    std::string reason;
  } cases[] = {
      {"half the lines", piz_rgb(300, 64), piz_rgb(300, 16), undecompressed},
      {"all but one pixel", piz_rgb(300, 64), piz_rgb(299, 32), undecompressed},
      {"half the lines, under 128 bits of Huffman data", piz_rgb(2, 2), piz_rgb(2, 1), undecompressed},
      {"more lines", piz_rgb(300, 20), piz_rgb(300, 32), "a chunk holds 73820 bytes for samples of 72000 uncompressed"},
      {"half floats for floats", piz_rgb(300, 64), piz_rgb(300, 32, Imf::HALF), undecompressed},
  };
  for (const auto& c : cases) {
    const auto decoded = image_codecs::decode(chunks_replaced(c.image, c.donor));
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error(), image_codecs::damaged(image_codecs::ImageFormat::openexr, "OpenEXR", c.reason))
        << c.name;
  }
}

}  // namespace
}  // namespace morvalen
