// What the PNG and JPEG readers refuse beyond libpng's and libjpeg's own errors, and the working
// memory they are held to.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "common/image/png/PngWorkingMemory.h"
#include "support/PngWriter.h"
#include "support/SameImage.h"
#include "support/hostile/HostileImages.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int palette_colour = 3;

test::HostileImage named(const std::vector<test::HostileImage>& images, const std::string& name) {
  for (const test::HostileImage& image : images) {
    if (image.name == name) return image;
  }
  ADD_FAILURE() << "no hostile image " << name;
  return {};
}

// Pixels that index a palette one entry short of what the bit depth indexes, every entry used,
// and at `past` (a pixel's position, row after row), if any, the index just past the palette.
test::PngRecipe short_palette(int depth, bool interlaced, std::optional<std::size_t> past) {
  test::PngRecipe recipe;
  recipe.width = 13;
  recipe.height = 11;
  recipe.colour_type = palette_colour;
  recipe.bit_depth = depth;
  recipe.interlaced = interlaced;
  recipe.palette_entries = depth == 1 ? 1 : (1 << depth) - 1;
  recipe.indexes.resize(13 * 11);
  for (std::size_t i = 0; i < recipe.indexes.size(); ++i) {
    recipe.indexes[i] = static_cast<std::uint8_t>(i * 7 % static_cast<std::size_t>(recipe.palette_entries));
  }
  if (past) recipe.indexes[*past] = static_cast<std::uint8_t>(recipe.palette_entries);
  return recipe;
}

// libpng itself expands a palette index past the palette to black, and its own tracking of the
// largest index misses the last byte of a row: every depth, both layouts, and an index in the
// first pixel and in the last are refused, while the same image within its palette decodes as
// OpenCV decoded it.
TEST(PngRefusals, APaletteIndexPastThePaletteIsRefusedAtEveryDepthAndLayout) {
  for (const int depth : {1, 2, 4, 8}) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + "-bit" + (interlaced ? " interlaced" : ""));
      const Bytes within = test::write_png(short_palette(depth, interlaced, std::nullopt));
      const auto decoded = image_codecs::decode(within);
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_TRUE(test::same_image(*decoded, cv::imdecode(within, cv::IMREAD_UNCHANGED)));
      for (const std::size_t past : {std::size_t{0}, std::size_t{13 * 11 - 1}}) {
        const auto refused = image_codecs::decode(test::write_png(short_palette(depth, interlaced, past)));
        ASSERT_FALSE(refused) << "index past the palette at " << past;
        EXPECT_NE(refused.error().find("palette index"), std::string::npos) << refused.error();
      }
    }
  }
}

// Texts of 7.9 MB each, nine of them, before the image data or after it: kept, they would take
// 71 MB and seconds to inflate; skipped, the image decodes within what a 7×5 image declares.
TEST(PngRefusals, TextChunksAreSkippedWithinTheWorkingMemoryOfTheImage) {
  const auto images = test::hostile_png_images();
  for (const char* name : {"png-text-chunks-beyond-the-budget.png", "png-text-chunks-after-the-data.png"}) {
    SCOPED_TRACE(name);
    const test::HostileImage image = named(images, name);
    const auto info = image_codecs::inspect(image.bytes);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->working_bytes, image_codecs::png::working_bytes(7, 5));
    EXPECT_LT(info->working_bytes, std::uint64_t{1} << 20);
    const auto decoded = image_codecs::decode(image.bytes, *info);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->size(), cv::Size(7, 5));
  }
}

// Held to the figure it declared, libpng decodes every layout, wide rows and the widest pixel its
// transforms make included: its allocations are counted, and one past the figure would fail. Held
// to less, the image is refused for memory, never as damaged data, whichever of libpng's
// allocations fails first as it starts reading.
TEST(PngRefusals, EveryFigureBelowTheDeclaredOneRefusesTheImageForMemory) {
  struct Case {
    const char* name;
    int width, height, depth, colour;
    bool transparency, interlaced;
  };
  const Case cases[] = {
      {"grey 1-bit", 3001, 3, 1, 0, false, false},
      {"interlaced grey 16-bit with a transparent grey", 3001, 9, 16, 0, true, true},
      {"interlaced RGBA 16-bit", 2000, 9, 16, 6, false, true},
      {"palette 4-bit with alpha", 1999, 5, 4, palette_colour, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PngRecipe recipe;
    recipe.width = c.width;
    recipe.height = c.height;
    recipe.bit_depth = c.depth;
    recipe.colour_type = c.colour;
    recipe.transparency = c.transparency;
    recipe.interlaced = c.interlaced;
    const Bytes bytes = test::write_png(recipe);
    const auto info = image_codecs::inspect(bytes);
    ASSERT_TRUE(info) << info.error();
    const auto decoded = image_codecs::decode(bytes, *info);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_TRUE(test::same_image(*decoded, cv::imdecode(bytes, cv::IMREAD_UNCHANGED)));
    for (std::uint64_t figure = 0; figure < info->working_bytes; figure += figure < 8192 ? 16 : 4096) {
      image_codecs::ImageInfo held = *info;
      held.working_bytes = figure;
      const auto refused = image_codecs::decode(bytes, held);
      ASSERT_FALSE(refused) << "decoded within " << figure << " bytes";
      EXPECT_NE(refused.error().find("memory"), std::string::npos) << refused.error();
      EXPECT_EQ(refused.error().find("damaged"), std::string::npos) << refused.error();
    }
  }
}

// Files whose components had scans of their own, with those of some component cut out, are
// refused for the missing scans: libjpeg itself reads them without a word.
TEST(JpegRefusals, AFileInWhichAComponentHasNoScanIsRefused) {
  const auto images = test::hostile_jpeg_images();
  for (const char* name :
       {"jpeg-sequential-without-its-y-scan.jpg", "jpeg-sequential-without-its-cr-scan.jpg",
        "jpeg-sequential-without-its-cb-and-cr-scans.jpg", "jpeg-progressive-without-its-cr-scans.jpg"}) {
    SCOPED_TRACE(name);
    const auto decoded = image_codecs::decode(named(images, name).bytes);
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().find("has no scan"), std::string::npos) << decoded.error();
  }
}

// Forms that libjpeg does not decode are refused as forms that are not read, in libjpeg's words,
// as the header is read; more scans than are read, as the scans are absorbed, in the reader's own
// words. Neither is damage (a precision that no JPEG process has is), and a file of as many scans
// as are read decodes.
TEST(JpegRefusals, FormsNotReadAndScansBeyondTheLimitAreRefusedInTheirOwnWords) {
  struct Case {
    const char* name;
    bool at_inspection;
    const char* words;
  };
  const Case cases[] = {
      {"jpeg-12-bit-samples.jpg", true,
       "the JPEG holds data libjpeg cannot decode (libjpeg: Unsupported JPEG data precision 12), which is not read"},
      {"jpeg-lossless.jpg", true,
       "the JPEG holds data libjpeg cannot decode (libjpeg: Unsupported JPEG process: SOF type 0xc3), which is not "
       "read"},
      {"jpeg-9-bit-samples.jpg", true,
       "the JPEG data is damaged or cut short (libjpeg: Unsupported JPEG data precision 9)"},
      {"jpeg-501-scans.jpg", false, "the JPEG has more than the 500 scans an image is read with"},
      {"jpeg-704-scans.jpg", false, "the JPEG has more than the 500 scans an image is read with"},
  };
  const auto images = test::hostile_jpeg_images();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = named(images, c.name).bytes;
    const auto info = image_codecs::inspect(bytes);
    EXPECT_EQ(!info, c.at_inspection) << (info ? "inspected" : info.error());
    const auto decoded = image_codecs::decode(bytes);
    ASSERT_FALSE(decoded) << "decoded";
    EXPECT_EQ(decoded.error(), c.words);
  }
  const auto at_the_limit = image_codecs::decode(named(images, "jpeg-500-scans.jpg").bytes);
  EXPECT_TRUE(at_the_limit) << at_the_limit.error();
}

}  // namespace
}  // namespace morvalen
