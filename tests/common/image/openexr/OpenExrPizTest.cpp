// PIZ chunks decompressed through OpenEXR's C++ Huffman decoder after the core library located
// them: sound ones read as the C++ reader reads them, and every chunk whose data does not make
// exactly its own samples is refused (never rendered from words the decoder did not set).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "support/OpenExrReference.h"
#include "support/OpenExrWriting.h"
#include "support/SameImage.h"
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
    const Bytes bytes = test::write_openexr(recipe);
    const auto decoded = image_codecs::decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_TRUE(test::same_image(*decoded, test::reference_openexr_decode(bytes)));
  }
}

// Every chunk holds the sound PIZ data of another chunk: of fewer lines or pixels (the Huffman
// data ends before the chunk's samples do), of more, or of half floats for floats; the decoder
// refuses each.
TEST(OpenExrPiz, ChunksWhoseDataMakeOtherSamplesAreRefused) {
  const struct {
    const char* name;
    test::ExrRecipe image, donor;
  } cases[] = {
      {"half the lines", piz_rgb(300, 64), piz_rgb(300, 16)},
      {"all but one pixel", piz_rgb(300, 64), piz_rgb(299, 32)},
      {"half the lines, under 128 bits of Huffman data", piz_rgb(2, 2), piz_rgb(2, 1)},
      {"more lines", piz_rgb(300, 20), piz_rgb(300, 32)},
      {"half floats for floats", piz_rgb(300, 64), piz_rgb(300, 32, Imf::HALF)},
  };
  for (const auto& c : cases) {
    const auto decoded = image_codecs::decode(chunks_replaced(c.image, c.donor));
    EXPECT_FALSE(decoded) << c.name;
  }
}

}  // namespace
}  // namespace morvalen
