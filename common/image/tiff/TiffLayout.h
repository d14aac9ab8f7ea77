#pragma once

#include <tiffio.h>

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <span>
#include <string_view>

#include "common/image/base/ImageInfo.h"
#include "common/image/tiff/TiffDirectory.h"

// What the first directory of a TIFF says about its pixels, and how they are decoded.
namespace morvalen::image_codecs::tiff {

// 1- and 8-bit images are read through libtiff's RGBA interface, which expands palettes, turns
// YCbCr, CMYK and Lab into RGB and applies minimum-is-white; 10-, 12-, 14-, 16-, 32- and 64-bit
// images, LogL and LogLuv as their samples (LogL and LogLuv decoded to floats, 10 to 14 bits
// unpacked into the high bits of 16-bit samples).
enum class Route { rgba, samples };

struct Layout {
  // As stored.
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, samples = 0, photometric = 0, compression = COMPRESSION_NONE;
  std::uint16_t planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
  bool tiled = false;
  // The rows of a strip by the file's tag (or its default, all of them), no more than the
  // image's; tiled images have it too, and PixarLog sizes its buffer by it.
  std::uint32_t rows_per_strip = 0;
  // The bits of each sample as libtiff is set to deliver it, which the reader unpacks and puts:
  // as stored, but LogL and LogLuv, which its SGILog codec delivers as 32-bit floats whatever the
  // file's bits per sample.
  std::uint16_t sample_bits = 0;
  // A strip (its rows no more than the image's) or a tile, in pixels, and in bytes as libtiff
  // sizes it: of one plane when the samples are stored in separate planes.
  std::uint32_t block_width = 0, block_height = 0;
  std::uint64_t block_bytes = 0;

  Route route = Route::rgba;
  // The decoded image's OpenCV type, and for the samples route the stored sample that each of
  // its channels takes.
  int type = 0;
  std::array<int, 4> sources{};
  // CIE XYZ from LogLuv data, which OpenCV turned into BGR once it was read.
  bool xyz = false;
  // Minimum-is-white grey of the samples route in integers of 10 to 16 bits, turned round once it
  // is read (as the RGBA interface turns 1- and 8-bit grey round): the bits of each 16-bit grey
  // sample that are flipped, none for every other image.
  std::uint16_t inverted_bits = 0;
  // Beside the decoded image, at most.
  std::uint64_t working_bytes = 0;

  bool separate() const { return planar == PLANARCONFIG_SEPARATE && samples > 1; }
  // Samples of 10, 12 or 14 bits, packed from the high bit, each row starting on a byte.
  bool packed() const {
    return route == Route::samples && (sample_bits == 10 || sample_bits == 12 || sample_bits == 14);
  }
  // Strips of samples kept as the image keeps them are decoded straight into the image's rows.
  bool decodes_in_place() const {
    return route == Route::samples && !tiled && !separate() && !packed() && CV_MAT_CN(type) == samples;
  }
  // Orientations 5 to 8 store the image turned: it decodes with width and height swapped.
  bool turned() const { return orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT; }
};

// The layout of the directory libtiff has read, or why its image is not decoded. What is
// decoded is what OpenCV's reader decoded, with the same types; grey with alpha is kept as
// BGRA, which OpenCV dropped or refused; CMYK with an extra sample gives BGRA as CMYK does
// (libtiff converts it without the extra sample); LogL gives float grey; minimum-is-white grey of
// 10 to 16 bits is turned round, which OpenCV left as stored. Forms that libtiff has no decoder
// or no conversion to RGBA for are refused as not read. `directory` is the file's own reading of
// the same directory, `bytes` the whole file. A directory whose strip or tile tables give fewer
// entries than one a strip or tile of each plane is refused. Where libtiff's own words tell why,
// they reach its error handler too: a refusal of the form may stand for an allocation that
// failed, which the caller then names.
Decoded<Layout> layout_of(TIFF* tiff, const Directory& directory, std::span<const std::uint8_t> bytes);

ImageInfo info_of(const Layout& layout);

// The refusal of an image in a form that is not read: "the TIFF holds `what`, which is not read".
Refusal not_read(std::string_view what);

}  // namespace morvalen::image_codecs::tiff
