#pragma once

#include <tiffio.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

// TIFF files written by libtiff in memory, in any of the layouts that libtiff writes, for the
// tests of the reader and the hostile files.
namespace morvalen::test {

struct TiffStorage {
  std::uint16_t bits = 8;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t predictor = PREDICTOR_NONE;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  // The kind of the one sample beyond the colour's (EXTRASAMPLE_...), or none declared.
  std::uint16_t extra_sample = 0;
  // Strips of so many rows, or tiles when a tile size is given.
  std::uint32_t rows_per_strip = 3;
  std::uint32_t tile_width = 0, tile_height = 0;
  bool big_endian = false;
  bool big_tiff = false;
  // Photometric YCbCr written from RGB samples by libjpeg (with COMPRESSION_JPEG). Without it,
  // PHOTOMETRIC_YCBCR stores the samples as given, a chroma pair for each pixel, with
  // ReferenceBlackWhite, YCbCrCoefficients and WhitePoint.
  bool jpeg_ycbcr = false;
};

// `samples` holds each pixel's stored samples, one channel each: CV_8U for 8 bits and fewer and
// CV_16U for 9 to 15 (one value a sample, packed here), CV_8S, CV_16U, CV_16S, CV_32S, CV_32F or
// CV_64F for the others.
// A palette image gets a colour map of its own. Throws std::runtime_error with libtiff's words
// when libtiff refuses to write it.
std::vector<std::uint8_t> write_tiff(const cv::Mat& samples, const TiffStorage& storage);

// `tiff`, a little-endian classic TIFF that write_tiff wrote in Deflate, with the stream of each
// strip or tile (or of the last alone) replaced by one that inflates to the block's bytes and
// `extra` more: a copy of its last `extra` bytes, which carries on data whose rows repeat. The
// new streams follow the file.
std::vector<std::uint8_t> with_deflate_streams_running_past(std::vector<std::uint8_t> tiff, std::size_t extra,
                                                            bool last_only = false);

// The byte count of the one strip of a little-endian classic TIFF that write_tiff wrote.
std::uint32_t strip_length(const std::vector<std::uint8_t>& tiff);

// `tiff`, a little-endian classic TIFF of one strip (as write_tiff writes it: the strip, then the
// directory and its values), without the last `cut` bytes of its strip or the padding after it,
// what follows moved up to close the gap, so that the directory follows straight after the strip;
// its strip's byte count then `count`, or none at all (the entry made a tag that libtiff does not
// know) when no count is given.
std::vector<std::uint8_t> with_strip_cut(std::vector<std::uint8_t> tiff, std::uint32_t cut,
                                         std::optional<std::uint32_t> count);

// libtiff's own conversion of the first image of `bytes` through its RGBA interface
// (TIFFReadRGBAImageOriented), top row first: 8-bit RGBA, or an empty image with libtiff's words
// in `refusal` when libtiff cannot convert it.
cv::Mat libtiff_rgba(const std::vector<std::uint8_t>& bytes, std::string* refusal = nullptr);

// A TIFF of one directory built byte by byte, for the files libtiff will not write: its entries
// are kept in the order given, repeats included. Values that do not fit in an entry follow the
// directory, then the blob, then the pixel data; the offsets of the last two are filled in as
// the file is made.
class HandBuiltTiff {
public:
  explicit HandBuiltTiff(bool big_endian = false, bool big_tiff = false)
      : big_endian_(big_endian), big_tiff_(big_tiff) {}

  HandBuiltTiff& number(std::uint16_t tag, std::uint32_t value) {
    return entry(tag, value > 0xFFFF ? TIFF_LONG : TIFF_SHORT, {value});
  }
  HandBuiltTiff& shorts(std::uint16_t tag, std::vector<std::uint32_t> values) {
    return entry(tag, TIFF_SHORT, std::move(values));
  }
  // An entry of `type` whatever the tag's own type, as a careless or damaged writer leaves one
  // (values of other types than SHORT are written in 4 bytes each, a RATIONAL as two: its
  // numerator, then its denominator).
  HandBuiltTiff& of_type(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
    return entry(tag, type, std::move(values));
  }
  // RATIONAL values, each in millionths.
  HandBuiltTiff& rationals(std::uint16_t tag, const std::vector<double>& values);
  // The pixel data of the strips or tiles: their lengths under `counts_tag` (the whole data's,
  // or the lengths given), and under `offsets_tag` where each starts, of the first `offsets` of
  // them (all, when 0).
  HandBuiltTiff& pixels(std::uint16_t offsets_tag, std::uint16_t counts_tag, std::vector<std::uint8_t> data,
                        std::vector<std::uint32_t> counts = {}, std::size_t offsets = 0);
  // The pixel data of strips or tiles that start at `offsets` into it, of `counts` bytes each,
  // wherever they lie: several may share bytes.
  HandBuiltTiff& placed_pixels(std::uint16_t offsets_tag, std::uint16_t counts_tag, std::vector<std::uint8_t> data,
                               std::vector<std::uint32_t> offsets, std::vector<std::uint32_t> counts);
  // The offset of the pixel data under `tag` too.
  HandBuiltTiff& pixel_offset(std::uint16_t tag);
  // `tags` entries from `first_tag` on, each of all of `blob`'s bytes, which the file holds once.
  HandBuiltTiff& tags_of_one_blob(std::uint16_t first_tag, std::uint16_t tags, std::vector<std::uint8_t> blob);

  std::vector<std::uint8_t> bytes() const;

private:
  // Where an entry's value points: nowhere (its values are its own), into the pixel data (its
  // values are offsets from its start), or at the blob (its count is the blob's length).
  enum class Place { values, pixels, blob };
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint32_t> values;
    Place place = Place::values;
  };
  HandBuiltTiff& entry(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
    entries_.push_back({tag, type, std::move(values)});
    return *this;
  }
  bool big_endian_, big_tiff_;
  std::vector<Entry> entries_;
  std::vector<std::uint8_t> blob_;
  std::vector<std::uint8_t> pixels_;
};

// A 16×16 JFIF stream of libjpeg's, grey (1 component) or YCbCr (3) with the luma sampled
// `luma_sampling` times the chroma, and an old-style JPEG TIFF (compression 6) of it as such
// files were commonly laid out, which libtiff cannot write: the strip and JPEGInterchangeFormat
// both point at the whole stream, and the directory gives no subsampling.
std::vector<std::uint8_t> old_style_jpeg_stream(int components = 1, int luma_sampling = 1);
std::vector<std::uint8_t> old_style_jpeg_tiff(const std::vector<std::uint8_t>& jfif, int components = 1);

// A 4×1 grey or RGB image of `bits` a sample (one value for each sample of the pixel) in
// `compression`, differenced by `predictor` where one is given, whose one strip holds `data`: for
// forms that libtiff will not write.
std::vector<std::uint8_t> row_of_four(std::vector<std::uint32_t> bits, std::uint16_t compression,
                                      std::uint16_t predictor, std::vector<std::uint8_t> data);

// A kind of TIFF in a table of them: `samples` a pixel of OpenCV's `depth`, stored as `storage`
// says, `rows` by `columns`.
struct TiffKind {
  const char* name;
  int samples;
  int depth;
  TiffStorage storage;
  int rows = 23, columns = 37;
};

// A TIFF of that kind holding random_samples() of `seed`.
std::vector<std::uint8_t> write_tiff_of_kind(const TiffKind& kind, std::uint64_t seed);

// A test image of every sample's range, the same for the same seed: values below 2^bits for
// unsigned integers, the whole range of signed ones, and floats between -2 and 6.
cv::Mat random_samples(int rows, int columns, int samples, int bits, int depth, std::uint64_t seed);

}  // namespace morvalen::test
