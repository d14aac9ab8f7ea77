#pragma once

#include <Imath/ImathBox.h>
#include <OpenEXR/ImfCompression.h>
#include <OpenEXR/ImfLineOrder.h>
#include <OpenEXR/ImfPixelType.h>

#include <cstdint>
#include <string>
#include <vector>

// OpenEXR images written in memory by OpenEXR's own C++ writer, for the tests of the decoder, its
// hostile files and its benchmark.
namespace morvalen::test {

struct ExrChannel {
  std::string name;
  Imf::PixelType type = Imf::FLOAT;
};

// Scan lines, or tiles of one level, of levels halving both sides, or of levels halving each side.
enum class ExrStorage { scan_lines, tiles, mipmaps, ripmaps };

struct ExrRecipe {
  std::vector<ExrChannel> channels{{"R"}, {"G"}, {"B"}};
  Imf::Compression compression = Imf::ZIP_COMPRESSION;
  ExrStorage storage = ExrStorage::scan_lines;
  Imath::Box2i window{{0, 0}, {36, 20}};
  Imf::LineOrder line_order = Imf::INCREASING_Y;
  int tile_width = 16, tile_height = 8;
};

// Every sample of every level is drawn from its channel's type: a third of them awkward values
// (for float: ±0, ±Inf, quiet and signalling NaNs with payloads, the smallest and largest
// subnormals, 65504, 1e20; their like for half; 0, 2^24 + 1 and 2^32 - 1 for unsigned integers),
// the others different for each channel, line, column and level, so that a sample in the wrong
// place shows.
std::vector<std::uint8_t> write_openexr(const ExrRecipe& recipe);

// Luminance and chroma as OpenEXR's RGBA writer makes them from RGB(A) half samples (Y, with RY
// and BY at a quarter of the pixels, and A): a colour gradient over the window.
std::vector<std::uint8_t> write_luminance_chroma(const Imath::Box2i& window, Imf::Compression compression, bool alpha,
                                                 Imf::LineOrder line_order = Imf::INCREASING_Y);

}  // namespace morvalen::test
