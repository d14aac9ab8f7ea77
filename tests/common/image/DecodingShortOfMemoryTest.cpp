// Decoding on a machine short of memory: the k-th allocation of 1 MiB or more, on any thread, fails
// as malloc fails when the machine refuses, for k = 1, 2, ... until a decoding meets no failure,
// over a file of every format and every way its reader takes (the library's buffers, the
// reader's own and the decoded image). Each decoding gives the image that it gives with memory to
// spare, or the refusal that the machine ran out of memory: never damage, never an exception.
// And where an allocation of any size fails, the k-th alone or every one from the k-th on (so that
// not even a refusal's words find memory), over small files, reading and decoding give the image
// or refuse it for memory, never crash and throw nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "support/AllocationCounting.h"
#include "support/JpegWriter.h"
#include "support/OpenExrWriting.h"
#include "support/PngWriter.h"
#include "support/SameImage.h"
#include "support/TiffWriter.h"

namespace morvalen {
namespace {

constexpr std::size_t large_allocation = std::size_t{1} << 20;
// Far more large allocations than any of these decodings makes.
constexpr std::uint64_t most_failures = 200;

struct Fixture {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

void add_png(std::vector<Fixture>& fixtures) {
  constexpr int rgb = 2, palette = 3;
  fixtures.push_back(
      {"PNG 8-bit palette with transparency 1000x1000",
       test::write_png({.width = 1000, .height = 1000, .bit_depth = 8, .colour_type = palette, .transparency = true})});
  // Rows of more than 1 MiB, so that libpng's row buffers are among the large allocations.
  fixtures.push_back(
      {"PNG 16-bit RGB, interlaced 200000x3",
       test::write_png({.width = 200000, .height = 3, .bit_depth = 16, .colour_type = rgb, .interlaced = true})});
}

void add_jpeg(std::vector<Fixture>& fixtures) {
  // libjpeg's sample rows of a wide baseline image, and the whole image's coefficients of a
  // progressive one.
  fixtures.push_back({"JPEG baseline 4:2:0 60000x16", test::write_jpeg(test::jpeg_recipe(60000, 16, 3))});
  auto progressive = test::jpeg_recipe(1200, 800, 3);
  progressive.progressive = true;
  fixtures.push_back({"JPEG progressive 4:2:0 1200x800", test::write_jpeg(progressive)});
}

void add_tiff(std::vector<Fixture>& fixtures) {
  constexpr std::uint16_t rgb = PHOTOMETRIC_RGB, palette = PHOTOMETRIC_PALETTE, floats = SAMPLEFORMAT_IEEEFP;
  const test::TiffKind kinds[] = {
      // Through libtiff's RGBA interface, a strip and a tile at a time.
      {"8-bit palette 1024x1024, one LZW strip",
       1,
       CV_8U,
       {.photometric = palette, .compression = COMPRESSION_LZW, .rows_per_strip = 1024},
       1024,
       1024},
      {"8-bit YCbCr 1024x1024, JPEG tiles 512x512",
       3,
       CV_8U,
       {.compression = COMPRESSION_JPEG, .tile_width = 512, .tile_height = 512, .jpeg_ycbcr = true},
       1024,
       1024},
      // Samples as stored: in place, through a block buffer, unpacked, turned, converted.
      {"16-bit RGB 1000x1000, LZW, one strip",
       3,
       CV_16U,
       {.bits = 16, .photometric = rgb, .compression = COMPRESSION_LZW, .rows_per_strip = 1000},
       1000,
       1000},
      {"float RGB 1000x600, separate planes, Deflate, one strip a plane",
       3,
       CV_32F,
       {.bits = 32,
        .photometric = rgb,
        .sample_format = floats,
        .planar = PLANARCONFIG_SEPARATE,
        .compression = COMPRESSION_ADOBE_DEFLATE,
        .rows_per_strip = 600},
       600,
       1000},
      {"16-bit RGB 1100x700, LZW tiles 512x512",
       3,
       CV_16U,
       {.bits = 16, .photometric = rgb, .compression = COMPRESSION_LZW, .tile_width = 512, .tile_height = 512},
       700,
       1100},
      {"12-bit grey 1000x1000, one strip", 1, CV_16U, {.bits = 12, .rows_per_strip = 1000}, 1000, 1000},
      {"16-bit RGB 1000x1000, orientation 5, one strip",
       3,
       CV_16U,
       {.bits = 16, .photometric = rgb, .orientation = ORIENTATION_LEFTTOP, .rows_per_strip = 1000},
       1000,
       1000},
      {"LogLuv 1000x500, one strip",
       3,
       CV_32F,
       {.bits = 32,
        .photometric = PHOTOMETRIC_LOGLUV,
        .sample_format = floats,
        .compression = COMPRESSION_SGILOG,
        .rows_per_strip = 500},
       500,
       1000},
  };
  std::uint64_t seed = 1;
  for (const test::TiffKind& kind : kinds) {
    fixtures.push_back({std::string("TIFF ") + kind.name, test::write_tiff_of_kind(kind, seed++)});
  }
}

void add_openexr(std::vector<Fixture>& fixtures) {
  const auto recipe = [](Imf::Compression compression, test::ExrStorage storage, Imf::PixelType type, int width,
                         int height) {
    test::ExrRecipe made;
    made.compression = compression;
    made.storage = storage;
    made.tile_width = made.tile_height = 512;
    made.channels = {{"R", type}, {"G", type}, {"B", type}, {"A", type}};
    made.window = {{0, 0}, {width - 1, height - 1}};
    return test::write_openexr(made);
  };
  using enum test::ExrStorage;
  // Chunks through the core library (PIZ through this code's own decompressor), then through
  // OpenEXR's C++ reader: DWA channels and luminance with chroma.
  fixtures.push_back(
      {"OpenEXR ZIP scan lines, float RGBA 20000x32", recipe(Imf::ZIP_COMPRESSION, scan_lines, Imf::FLOAT, 20000, 32)});
  fixtures.push_back(
      {"OpenEXR ZIP tiles 512x512, half RGBA 1100x700", recipe(Imf::ZIP_COMPRESSION, tiles, Imf::HALF, 1100, 700)});
  fixtures.push_back(
      {"OpenEXR PIZ scan lines, half RGBA 20000x64", recipe(Imf::PIZ_COMPRESSION, scan_lines, Imf::HALF, 20000, 64)});
  fixtures.push_back(
      {"OpenEXR DWAA scan lines, half RGBA 20000x64", recipe(Imf::DWAA_COMPRESSION, scan_lines, Imf::HALF, 20000, 64)});
  fixtures.push_back(
      {"OpenEXR DWAB tiles 512x512, float RGBA 1100x700", recipe(Imf::DWAB_COMPRESSION, tiles, Imf::FLOAT, 1100, 700)});
  for (const auto& [name, compression] :
       {std::pair{"ZIP", Imf::ZIP_COMPRESSION}, std::pair{"DWAA", Imf::DWAA_COMPRESSION}}) {
    fixtures.push_back({std::string("OpenEXR luminance and chroma with alpha, ") + name + " 10000x64",
                        test::write_luminance_chroma({{0, 0}, {9999, 63}}, compression, true)});
  }
}

std::vector<Fixture> fixtures() {
  std::vector<Fixture> made;
  add_png(made);
  add_jpeg(made);
  add_tiff(made);
  add_openexr(made);
  return made;
}

TEST(DecodingShortOfMemory, EveryReaderRefusesAFailedAllocationAsOutOfMemory) {
  if (!test::allocations_counted) {
    GTEST_SKIP() << "the sanitizer's allocator owns malloc, so this program cannot make an allocation fail";
  }
  for (const Fixture& fixture : fixtures()) {
    SCOPED_TRACE(fixture.name);
    const auto info = image_codecs::inspect(fixture.bytes);
    ASSERT_TRUE(info) << info.error();
    const auto whole = image_codecs::decode(fixture.bytes, *info);
    ASSERT_TRUE(whole) << whole.error();
    const image_codecs::Refusal expected = image_codecs::out_of_memory(info->format, info->working_bytes);
    std::uint64_t failed = 0;
    for (std::uint64_t nth = 1; nth <= most_failures; ++nth) {
      image_codecs::Decoded<cv::Mat> decoded = std::unexpected(image_codecs::Refusal());
      std::string thrown;
      bool met = false;
      {
        const test::AllocationFailure failure(nth, large_allocation);
        try {
          decoded = image_codecs::decode(fixture.bytes, *info);
        } catch (const std::exception& error) {
          thrown = error.what();
        }
        met = failure.failed();
      }
      if (!met) {
        EXPECT_TRUE(decoded) << decoded.error();
        break;
      }
      ++failed;
      if (!thrown.empty()) {
        ADD_FAILURE() << "large allocation " << nth << " failed, and decoding threw: " << thrown;
      } else if (decoded) {
        EXPECT_TRUE(test::same_image(*decoded, *whole)) << "large allocation " << nth << " failed";
      } else {
        EXPECT_EQ(decoded.error(), expected) << "large allocation " << nth << " failed";
      }
    }
    EXPECT_GT(failed, 0u) << "decoding made no allocation of 1 MiB or more";
    EXPECT_LT(failed, most_failures);
  }
}

// Small files of every format, each decoded in a few hundred allocations: of TIFF, every way the
// reader takes (strips and tiles; LZW, Deflate and PixarLog with their differencing; the RGBA
// interface's palettes, alpha, YCbCr as stored and through new- and old-style JPEG; 16-bit and
// float samples); of OpenEXR, ZIP and PXR24 through the core library and ZIP through the C++ RGBA
// reader.
std::vector<Fixture> small_fixtures() {
  std::vector<Fixture> made = {
      {"PNG 8-bit RGB 13x11", test::write_png({.width = 13, .height = 11})},
      {"JPEG baseline 4:2:0 16x16", test::write_jpeg(test::jpeg_recipe(16, 16, 3))},
      {"TIFF old-style JPEG YCbCr 16x16", test::old_style_jpeg_tiff(test::old_style_jpeg_stream(3, 2), 3)},
      {"OpenEXR ZIP scan lines, half RGB 37x21", test::write_openexr({})},
      {"OpenEXR PXR24 scan lines, half, float and unsigned 37x21",
       [] {
         test::ExrRecipe recipe;
         recipe.compression = Imf::PXR24_COMPRESSION;
         recipe.channels = {{"R", Imf::HALF}, {"G", Imf::FLOAT}, {"B", Imf::UINT}};
         return test::write_openexr(recipe);
       }()},
      {"OpenEXR luminance and chroma with alpha, ZIP 38x22",
       test::write_luminance_chroma({{0, 0}, {37, 21}}, Imf::ZIP_COMPRESSION, true)},
  };
  constexpr std::uint16_t rgb = PHOTOMETRIC_RGB, lzw = COMPRESSION_LZW, deflate = COMPRESSION_ADOBE_DEFLATE;
  const test::TiffKind kinds[] = {
      {"8-bit RGB, LZW strips", 3, CV_8U, {.photometric = rgb, .compression = lzw}},
      {"8-bit RGB, Deflate tiles 16x16",
       3,
       CV_8U,
       {.photometric = rgb, .compression = deflate, .tile_width = 16, .tile_height = 16}},
      {"8-bit palette, LZW tiles 16x16",
       1,
       CV_8U,
       {.photometric = PHOTOMETRIC_PALETTE, .compression = lzw, .tile_width = 16, .tile_height = 16}},
      {"8-bit RGBA, associated alpha, strips", 4, CV_8U, {.photometric = rgb, .extra_sample = EXTRASAMPLE_ASSOCALPHA}},
      {"8-bit YCbCr as stored, strips", 3, CV_8U, {.photometric = PHOTOMETRIC_YCBCR}},
      {"8-bit YCbCr, JPEG strips",
       3,
       CV_8U,
       {.compression = COMPRESSION_JPEG, .rows_per_strip = 16, .jpeg_ycbcr = true}},
      {"16-bit RGB, LZW with differencing, tiles 16x16",
       3,
       CV_16U,
       {.bits = 16,
        .photometric = rgb,
        .compression = lzw,
        .predictor = PREDICTOR_HORIZONTAL,
        .tile_width = 16,
        .tile_height = 16}},
      {"16-bit RGB, PixarLog strips", 3, CV_16U, {.bits = 16, .photometric = rgb, .compression = COMPRESSION_PIXARLOG}},
      {"float RGB, separate planes, Deflate with floating-point differencing, strips",
       3,
       CV_32F,
       {.bits = 32,
        .photometric = rgb,
        .sample_format = SAMPLEFORMAT_IEEEFP,
        .planar = PLANARCONFIG_SEPARATE,
        .compression = deflate,
        .predictor = PREDICTOR_FLOATINGPOINT}},
  };
  std::uint64_t seed = 1;
  for (const test::TiffKind& kind : kinds) {
    made.push_back({std::string("TIFF 37x23 ") + kind.name, test::write_tiff_of_kind(kind, seed++)});
  }
  return made;
}

// Where small allocations fail too, one of them or every one from some point on (so that not even
// a refusal's words find memory), reading and decoding give the image or refuse it for memory,
// and throw nothing.
TEST(DecodingShortOfMemory, AFailedSmallAllocationGivesTheImageOrARefusalForMemory) {
  if (!test::allocations_counted) {
    GTEST_SKIP() << "the sanitizer's allocator owns malloc, so this program cannot make an allocation fail";
  }
  using enum test::AllocationFailure::Extent;
  for (const Fixture& fixture : small_fixtures()) {
    SCOPED_TRACE(fixture.name);
    const auto whole = image_codecs::decode(fixture.bytes);
    ASSERT_TRUE(whole) << whole.error();
    for (const auto& [extent, words] :
         {std::pair{only_the_nth, " failed"}, std::pair{from_then_on, " and every one after it failed"}}) {
      bool finished = false;
      for (std::uint64_t nth = 1; nth <= 100000 && !finished; ++nth) {
        image_codecs::Decoded<cv::Mat> decoded = std::unexpected(image_codecs::Refusal());
        bool thrown = false, met = false;
        {
          const test::AllocationFailure failure(nth, 1, extent);
          try {
            decoded = image_codecs::decode(fixture.bytes);
          } catch (...) {
            thrown = true;
          }
          met = failure.failed();
        }
        finished = !met;
        if (thrown) {
          ADD_FAILURE() << "allocation " << nth << words << ", and decoding threw";
        } else if (decoded) {
          EXPECT_TRUE(test::same_image(*decoded, *whole)) << "allocation " << nth << words;
        } else {
          EXPECT_TRUE(image_codecs::ran_out_of_memory(decoded.error()))
              << "allocation " << nth << words << ": " << decoded.error();
        }
      }
      EXPECT_TRUE(finished) << "decoding met a failure at each of 100000 allocations";
    }
  }
}

}  // namespace
}  // namespace morvalen
