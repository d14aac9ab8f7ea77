#pragma once

#include <Imath/ImathBox.h>
#include <OpenEXR/ImfCompression.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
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
  // Samples on the columns and lines that are multiples of these (OpenEXR takes them in scan
  // lines only, over a data window whose corner and size are multiples of them).
  int x_sampling = 1, y_sampling = 1;
};

// What the samples show: awkward values among distinct ones (see write_openexr), or a picture as
// cameras and grades give them: a smooth ramp across and down, one value everywhere, or the ramp
// between black bars of an eighth of the height above and below.
enum class ExrPicture { awkward, ramp, constant, letterbox };

// Scan lines, or tiles of one level, of levels halving both sides, or of levels halving each side.
enum class ExrStorage { scan_lines, tiles, mipmaps, ripmaps };

struct ExrRecipe {
  std::vector<ExrChannel> channels{{"R"}, {"G"}, {"B"}};
  Imf::Compression compression = Imf::ZIP_COMPRESSION;
  ExrStorage storage = ExrStorage::scan_lines;
  Imath::Box2i window{{0, 0}, {36, 20}};
  Imf::LineOrder line_order = Imf::INCREASING_Y;
  int tile_width = 16, tile_height = 8;
  ExrPicture picture = ExrPicture::awkward;
};

// Every sample of every level is drawn from its channel's type. Of the awkward picture a third are
// awkward values (for float: ±0, ±Inf, quiet and signalling NaNs with payloads, the smallest and
// largest subnormals, 65504, 1e20; their like for half; 0, 2^24 + 1 and 2^32 - 1 for unsigned
// integers), the others different for each channel, line, column and level, so that a sample in
// the wrong place shows. The other pictures span [0, 1] (unsigned integers [0, 65535]).
std::vector<std::uint8_t> write_openexr(const ExrRecipe& recipe);

// The recipe's image as each of `parts` parts (named "part0", "part1", ...) of a file written by
// OpenEXR's MultiPartOutputFile.
std::vector<std::uint8_t> write_openexr_parts(const ExrRecipe& recipe, int parts);

// Every line of `header`'s data window from `frame`, written in scan lines.
std::vector<std::uint8_t> write_scan_lines(const Imf::Header& header, const Imf::FrameBuffer& frame);

// Luminance and chroma as OpenEXR's RGBA writer makes them from RGB(A) half samples (Y, with RY
// and BY at a quarter of the pixels, and A): a colour gradient over the window.
std::vector<std::uint8_t> write_luminance_chroma(const Imath::Box2i& window, Imf::Compression compression, bool alpha,
                                                 Imf::LineOrder line_order = Imf::INCREASING_Y);

}  // namespace morvalen::test
