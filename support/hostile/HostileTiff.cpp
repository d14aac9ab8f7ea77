#include <tiffio.h>
#include <zlib.h>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/TiffWriter.h"
#include "support/hostile/HostileImages.h"
#include "support/hostile/ZlibRuns.h"

namespace morvalen::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, value & 0xFFFF);
  put16(bytes, at + 2, value >> 16);
}

std::uint32_t get16(const Bytes& bytes, std::size_t at) {
  return bytes[at] | static_cast<std::uint32_t>(bytes[at + 1]) << 8;
}

std::uint32_t get32(const Bytes& bytes, std::size_t at) { return get16(bytes, at) | get16(bytes, at + 2) << 16; }

// Where the entry of `tag` is in the first directory of a little-endian file that libtiff wrote.
std::size_t entry_of(const Bytes& bytes, std::uint16_t tag) {
  const std::size_t directory = get32(bytes, 4);
  for (std::size_t i = 0, count = get16(bytes, directory); i < count; ++i) {
    const std::size_t at = directory + 2 + 12 * i;
    if (get16(bytes, at) == tag) return at;
  }
  throw std::logic_error("no such tag in the file");
}

std::uint32_t value_of(const Bytes& bytes, std::uint16_t tag) {
  const std::size_t at = entry_of(bytes, tag);
  return get16(bytes, at + 2) == TIFF_SHORT ? get16(bytes, at + 8) : get32(bytes, at + 8);
}

// The file with every value of `tag` changed to `value`: its one value, or each of a SHORT or
// LONG array, kept in the entry or where the entry points.
Bytes with_value(Bytes bytes, std::uint16_t tag, std::uint32_t value) {
  const std::size_t at = entry_of(bytes, tag);
  const bool shorts = get16(bytes, at + 2) == TIFF_SHORT;
  const std::size_t count = get32(bytes, at + 4), size = shorts ? 2 : 4;
  const std::size_t first = count * size <= 4 ? at + 8 : get32(bytes, at + 8);
  for (std::size_t i = 0; i < count; ++i) {
    shorts ? put16(bytes, first + i * size, value) : put32(bytes, first + i * size, value);
  }
  return bytes;
}

// A 7×5 grey image whose only strip holds one row, compressed as `compression` writes it: the
// codec runs out of data after the first row.
Bytes strip_of_one_row(std::uint16_t compression) {
  TiffStorage storage;
  storage.compression = compression;
  storage.rows_per_strip = 5;
  const Bytes one_row = write_tiff(random_samples(1, 7, 1, 8, CV_8U, 11), storage);
  return with_value(with_value(one_row, TIFFTAG_IMAGELENGTH, 5), TIFFTAG_ROWSPERSTRIP, 5);
}

// A 32×32 JPEG image in YCbCr whose strip is cut to half its length: libjpeg warns of the early
// end and makes up the rest.
Bytes jpeg_strip_cut_short() {
  TiffStorage storage;
  storage.compression = COMPRESSION_JPEG;
  storage.jpeg_ycbcr = true;
  storage.rows_per_strip = 32;
  const Bytes whole = write_tiff(random_samples(32, 32, 3, 8, CV_8U, 12), storage);
  return with_value(whole, TIFFTAG_STRIPBYTECOUNTS, value_of(whole, TIFFTAG_STRIPBYTECOUNTS) / 2);
}

// A 7×5 grey image whose strip starts past the end of the file.
Bytes strip_past_the_end() {
  TiffStorage storage;
  storage.rows_per_strip = 5;
  const Bytes sound = write_tiff(random_samples(5, 7, 1, 8, CV_8U, 13), storage);
  return with_value(sound, TIFFTAG_STRIPOFFSETS, static_cast<std::uint32_t>(sound.size() + 100));
}

// An 8-bit grey image whose size is given twice, with a Deflate strip of the first size's
// pixels: libtiff keeps the first, so a reader that takes the last is charged one size and
// decodes the other.
Bytes size_given_twice(std::uint32_t first, std::uint32_t second) {
  return HandBuiltTiff()
      .number(TIFFTAG_IMAGEWIDTH, first)
      .number(TIFFTAG_IMAGEWIDTH, second)
      .number(TIFFTAG_IMAGELENGTH, first)
      .number(TIFFTAG_IMAGELENGTH, second)
      .number(TIFFTAG_BITSPERSAMPLE, 8)
      .number(TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE)
      .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
      .pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, zlib_run(std::size_t{first} * first, 0x7F, 0x7F))
      .bytes();
}

// A one-pixel image in a single square Deflate tile of `side` pixels, which libtiff decodes whole:
// the tile holds all of them.
Bytes pixel_in_a_tile(std::uint32_t side, std::uint32_t bits, std::uint32_t samples) {
  return HandBuiltTiff()
      .number(TIFFTAG_IMAGEWIDTH, 1)
      .number(TIFFTAG_IMAGELENGTH, 1)
      .shorts(TIFFTAG_BITSPERSAMPLE, std::vector<std::uint32_t>(samples, bits))
      .number(TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE)
      .number(TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB)
      .number(TIFFTAG_SAMPLESPERPIXEL, samples)
      .number(TIFFTAG_TILEWIDTH, side)
      .number(TIFFTAG_TILELENGTH, side)
      .pixels(TIFFTAG_TILEOFFSETS, TIFFTAG_TILEBYTECOUNTS,
              zlib_run(std::size_t{side} * side * (bits / 8) * samples, 0x55, 0x55))
      .bytes();
}

// 256×256 Deflate tiles, the image no multiple of them, of smooth colours that pack small.
Bytes tiled_image() {
  TiffStorage storage;
  storage.photometric = PHOTOMETRIC_RGB;
  storage.compression = COMPRESSION_ADOBE_DEFLATE;
  storage.predictor = PREDICTOR_HORIZONTAL;
  storage.tile_width = storage.tile_height = 256;
  cv::Mat samples(40, 270, CV_8UC3);
  for (int y = 0; y < samples.rows; ++y) {
    for (int x = 0; x < samples.cols; ++x) samples.at<cv::Vec3b>(y, x) = cv::Vec3b(x / 2, y * 6, 200);
  }
  return write_tiff(samples, storage);
}

Bytes grey_and_alpha() {
  TiffStorage storage;
  storage.extra_sample = EXTRASAMPLE_UNASSALPHA;
  return write_tiff(random_samples(3, 5, 2, 8, CV_8U, 15), storage);
}

// 8-bit signed grey, which decodes as signed samples that the texture conversion must take too.
Bytes signed_8_bit() {
  TiffStorage storage;
  storage.sample_format = SAMPLEFORMAT_INT;
  return write_tiff(random_samples(4, 6, 1, 8, CV_8S, 17), storage);
}

Bytes big_endian_16_bit() {
  TiffStorage storage;
  storage.bits = 16;
  storage.photometric = PHOTOMETRIC_RGB;
  storage.compression = COMPRESSION_ADOBE_DEFLATE;
  storage.predictor = PREDICTOR_HORIZONTAL;
  storage.big_endian = true;
  return write_tiff(random_samples(4, 9, 3, 16, CV_16U, 16), storage);
}

// A Deflate image whose strips' streams (or the last strip's alone) inflate to `extra` bytes more
// than the strip, of rows that repeat so that a match straddles the strip's end: each strip is
// its stream's first bytes.
Bytes deflate_streams_past_the_strips(const cv::Mat& row, int rows, TiffStorage storage, std::size_t extra,
                                      bool last_only = false) {
  storage.compression = COMPRESSION_ADOBE_DEFLATE;
  return with_deflate_streams_running_past(write_tiff(cv::repeat(row, rows, 1), storage), extra, last_only);
}

Bytes float_stream_past_the_strip() {
  TiffStorage storage{.bits = 32, .sample_format = SAMPLEFORMAT_IEEEFP, .rows_per_strip = 6};
  return deflate_streams_past_the_strips(random_samples(1, 80, 1, 32, CV_32F, 21), 6, storage, 320);
}

Bytes differenced_16_bit_stream_past_the_strip() {
  TiffStorage storage{.bits = 16, .photometric = PHOTOMETRIC_RGB, .predictor = PREDICTOR_HORIZONTAL};
  storage.rows_per_strip = 5;
  return deflate_streams_past_the_strips(random_samples(1, 64, 3, 16, CV_16U, 22), 5, storage, 384);
}

// Read through libtiff's RGBA interface, which clears its strip buffer before decoding into it.
Bytes rgb_8_bit_stream_past_the_strip() {
  TiffStorage storage{.photometric = PHOTOMETRIC_RGB, .rows_per_strip = 6};
  return deflate_streams_past_the_strips(random_samples(1, 100, 3, 8, CV_8U, 23), 6, storage, 300);
}

// Five rows in strips of three, the last strip's stream holding three rows.
Bytes last_strip_of_full_rows() {
  TiffStorage storage{.bits = 16, .rows_per_strip = 3};
  return deflate_streams_past_the_strips(random_samples(1, 160, 1, 16, CV_16U, 24), 5, storage, 320, true);
}

// CMYK with alpha as ImageMagick writes it: five 8-bit samples, LZW.
Bytes cmyk_and_alpha() {
  TiffStorage storage;
  storage.photometric = PHOTOMETRIC_SEPARATED;
  storage.compression = COMPRESSION_LZW;
  storage.extra_sample = EXTRASAMPLE_UNASSALPHA;
  return write_tiff(random_samples(4, 6, 5, 8, CV_8U, 18), storage);
}

// A 6×4 LogL (luminance) or LogLuv (CIE XYZ) image in libtiff's SGILog codec, whose
// BitsPerSample then says `bits`: the codec delivers floats whatever it says.
Bytes log_data(std::uint16_t photometric, std::uint32_t bits) {
  const bool luv = photometric == PHOTOMETRIC_LOGLUV;
  TiffStorage storage{.bits = 32, .photometric = photometric, .sample_format = SAMPLEFORMAT_IEEEFP};
  storage.compression = COMPRESSION_SGILOG;
  cv::Mat values(4, 6, luv ? CV_32FC3 : CV_32F);
  cv::RNG(19).fill(values, cv::RNG::UNIFORM, 0.001, 4.0);
  return with_value(write_tiff(values, storage), TIFFTAG_BITSPERSAMPLE, bits);
}

// A 53×37 RGB image in 16×16 tiles, the image no multiple of them, stored in `orientation`.
Bytes rgb_tiles_in(std::uint16_t orientation) {
  TiffStorage storage{.photometric = PHOTOMETRIC_RGB, .orientation = orientation, .tile_width = 16, .tile_height = 16};
  return write_tiff(random_samples(37, 53, 3, 8, CV_8U, 25), storage);
}

// Bilevel grey in 32×16 tiles, stored turned and right to left (orientation 6).
Bytes bilevel_tiles_turned() {
  TiffStorage storage{.bits = 1, .orientation = ORIENTATION_RIGHTTOP, .tile_width = 32, .tile_height = 16};
  return write_tiff(random_samples(21, 45, 1, 1, CV_8U, 26), storage);
}

// An 8-bit palette image whose colour map holds 8-bit values, as old writers stored it: libtiff
// takes them for 8-bit and warns at every strip it converts.
Bytes palette_of_8_bit_colour_map() {
  TiffStorage storage{.photometric = PHOTOMETRIC_PALETTE};
  Bytes bytes = write_tiff(random_samples(7, 9, 1, 8, CV_8U, 27), storage);
  const std::size_t map = get32(bytes, entry_of(bytes, TIFFTAG_COLORMAP) + 8);
  for (std::size_t i = 0; i < 3 * 256; ++i) put16(bytes, map + 2 * i, get16(bytes, map + 2 * i) >> 8);
  return bytes;
}

// A one-pixel 1-bit palette image as ImageMagick writes it: two colours, the pixel the first,
// (112, 105, 163) in 16 bits.
Bytes one_pixel_of_a_1_bit_palette() {
  return HandBuiltTiff()
      .number(TIFFTAG_IMAGEWIDTH, 1)
      .number(TIFFTAG_IMAGELENGTH, 1)
      .number(TIFFTAG_BITSPERSAMPLE, 1)
      .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE)
      .number(TIFFTAG_ROWSPERSTRIP, 1)
      .shorts(TIFFTAG_COLORMAP, {112 * 257, 255 * 257, 105 * 257, 255 * 257, 163 * 257, 255 * 257})
      .pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, Bytes(1, 0x00))
      .bytes();
}

// RGB in PixarLog of `bits` (16, or 32 for floats), one strip of 384 rows of 512 smooth pixels:
// PixarLog decodes a strip through a buffer of 16-bit values of its own, of the image's width by
// the rows of a strip, more than a megabyte here. libtiff writes every PixarLog file as 8-bit (its
// codec hands any depth out), so the file is told the depth it was written from.
Bytes pixarlog_rgb_strip(std::uint16_t bits) {
  const bool floats = bits == 32;
  cv::Mat samples(384, 512, floats ? CV_32FC3 : CV_16UC3);
  for (int y = 0; y < samples.rows; ++y) {
    for (int x = 0; x < samples.cols; ++x) {
      const cv::Vec3d pixel(x * 100 + y, y * 150, 30000 - x * 50);
      if (floats) {
        samples.at<cv::Vec3f>(y, x) = pixel / 40000.0;
      } else {
        samples.at<cv::Vec3w>(y, x) = pixel;
      }
    }
  }
  const std::uint16_t format = floats ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
  const Bytes written = write_tiff(samples, {.bits = bits,
                                             .photometric = PHOTOMETRIC_RGB,
                                             .sample_format = format,
                                             .compression = COMPRESSION_PIXARLOG,
                                             .rows_per_strip = 384});
  return with_value(with_value(written, TIFFTAG_BITSPERSAMPLE, bits), TIFFTAG_SAMPLEFORMAT, format);
}

// Minimum-is-white grey of 12 bits, whose samples are turned round once they are unpacked.
Bytes minimum_is_white_12_bit() {
  TiffStorage storage;
  storage.bits = 12;
  storage.photometric = PHOTOMETRIC_MINISWHITE;
  return write_tiff(random_samples(4, 7, 1, 12, CV_16U, 20), storage);
}

// 1-bit RGB, which libtiff's RGBA interface has no conversion for.
Bytes one_bit_rgb() {
  TiffStorage storage;
  storage.bits = 1;
  storage.photometric = PHOTOMETRIC_RGB;
  return write_tiff(random_samples(4, 6, 3, 1, CV_8U, 21), storage);
}

// A 4×1 image of `bits` a sample in `compression`, differenced by `predictor` where one is given,
// whose strip is a zlib stream of zeros.
Bytes row_of_four_zeros(std::vector<std::uint32_t> bits, std::uint16_t compression, std::uint16_t predictor) {
  return row_of_four(std::move(bits), compression, predictor, zlib_run(32, 0, 0));
}

// A 4×1 grey Deflate image, its strip differenced ([10, 10, 10, 10] of [10, 20, 30, 40]), with a
// further tag `tag` of `type`: libtiff leaves out a tag of a type it cannot take.
Bytes differenced_row_with_a_tag_of_type(std::uint16_t tag, std::uint16_t type) {
  HandBuiltTiff file;
  file.number(TIFFTAG_IMAGEWIDTH, 4)
      .number(TIFFTAG_IMAGELENGTH, 1)
      .shorts(TIFFTAG_BITSPERSAMPLE, {8})
      .number(TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE)
      .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
      .number(TIFFTAG_SAMPLESPERPIXEL, 1);
  if (tag == TIFFTAG_PREDICTOR) {
    file.of_type(TIFFTAG_PREDICTOR, type, {PREDICTOR_HORIZONTAL});
  } else {
    file.number(TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL).of_type(tag, type, {7});
  }
  return file.pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, zlib_run(4, 10, 10)).bytes();
}

// A 4×2 RGB image in separate planes whose three strips have byte counts but one offset: libtiff
// pads the offsets with zeros and reads planes 1 and 2 from the file's header.
Bytes planes_with_one_strip_offset() {
  return HandBuiltTiff()
      .number(TIFFTAG_IMAGEWIDTH, 4)
      .number(TIFFTAG_IMAGELENGTH, 2)
      .shorts(TIFFTAG_BITSPERSAMPLE, {8, 8, 8})
      .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
      .number(TIFFTAG_SAMPLESPERPIXEL, 3)
      .number(TIFFTAG_ROWSPERSTRIP, 2)
      .number(TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE)
      .pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, Bytes(24, 0x80), {8, 8, 8}, 1)
      .bytes();
}

// A one-pixel grey image with a thousand tags of a kind libtiff does not know, each of the same
// 70,000 bytes: libtiff keeps a copy of each, 70 MB in all, from a file of 82 kB.
Bytes tags_repeating_one_large_blob() {
  return HandBuiltTiff()
      .number(TIFFTAG_IMAGEWIDTH, 1)
      .number(TIFFTAG_IMAGELENGTH, 1)
      .number(TIFFTAG_BITSPERSAMPLE, 8)
      .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
      .tags_of_one_blob(64000, 1000, Bytes(70'000, 0x5A))
      .pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, Bytes(1, 0x40))
      .bytes();
}

// A grey image of one row whose one strip is in `compression`, a pixel a frame or block of
// `stream`.
Bytes one_row_in(std::uint16_t compression, const Bytes& stream, std::uint32_t pixels) {
  return HandBuiltTiff()
      .number(TIFFTAG_IMAGEWIDTH, pixels)
      .number(TIFFTAG_IMAGELENGTH, 1)
      .number(TIFFTAG_BITSPERSAMPLE, 8)
      .number(TIFFTAG_COMPRESSION, compression)
      .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
      .pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, stream)
      .bytes();
}

// A one-pixel zstd strip, a frame that declares a window of 2^27 bytes (the most zstd takes)
// without its content size and holds one raw byte: zstd allocates the window as declared.
Bytes zstd_frame_declaring_a_large_window() {
  const Bytes frame = {0x28, 0xB5, 0x2F, 0xFD,  // magic
                       0x00,                    // no content size, checksum or dictionary
                       0x88,                    // a window of 2^(10 + 17) bytes
                       0x09, 0x00, 0x00,        // the last block, raw, of one byte
                       0x40};
  return one_row_in(COMPRESSION_ZSTD, frame, 1);
}

// The CRC-32 of `bytes` from `from` on, appended, as xz ends its headers.
void append_crc_of(Bytes& bytes, std::size_t from) {
  const auto crc = crc32(0, bytes.data() + from, static_cast<uInt>(bytes.size() - from));
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

// An xz stream's header, without checks of its blocks.
Bytes xz_stream_header() {
  Bytes stream = {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x00};
  append_crc_of(stream, 6);
  return stream;
}

// A block header of 12 bytes: one filter, LZMA2, with its dictionary property.
void append_xz_block_header(Bytes& stream, std::uint8_t dictionary) {
  const std::size_t block = stream.size();
  stream.insert(stream.end(), {0x02, 0x00, 0x21, 0x01, dictionary, 0x00, 0x00, 0x00});
  append_crc_of(stream, block);
}

// An xz (LZMA) strip of a block for each LZMA2 dictionary property, each of `block_bytes` bytes,
// of as many pixels as the blocks hold or of `pixels`: liblzma allocates the dictionary of each
// block it reaches as declared (30: 2 << 26 bytes; 12: 2 << 17), and once it has the strip's
// bytes it still reads on to the next chunk that holds any.
Bytes xz_blocks_declaring(std::initializer_list<std::uint8_t> dictionaries, std::uint8_t block_bytes = 1,
                          std::uint32_t pixels = 0) {
  Bytes stream = xz_stream_header();
  for (const std::uint8_t dictionary : dictionaries) {
    // One uncompressed LZMA2 chunk that resets the dictionary, the chunks' end, the block's
    // padding to four bytes (its header is twelve).
    append_xz_block_header(stream, dictionary);
    stream.insert(stream.end(), {0x01, 0x00, static_cast<std::uint8_t>(block_bytes - 1)});
    stream.insert(stream.end(), block_bytes, 0x40);
    stream.push_back(0x00);
    stream.insert(stream.end(), (4 - (4 + block_bytes) % 4) % 4, 0x00);
  }
  const auto blocks_pixels = static_cast<std::uint32_t>(dictionaries.size() * block_bytes);
  return one_row_in(COMPRESSION_LZMA, stream, pixels != 0 ? pixels : blocks_pixels);
}

// 4,000 one-pixel xz strips that all start at one stream of a block of 250,000 uncompressed
// LZMA2 chunks of one byte: liblzma decodes each strip from the first chunk, and a reader that
// walked every strip's stream to its end would walk a billion chunks.
Bytes xz_strips_sharing_one_stream_of_small_chunks() {
  constexpr std::size_t strips = 4000, chunks = 250'000;
  Bytes stream = xz_stream_header();
  append_xz_block_header(stream, 0);
  stream.reserve(stream.size() + 4 * chunks + 1);
  for (std::size_t i = 0; i < chunks; ++i) {
    // The first chunk resets the dictionary; the rest carry on.
    stream.insert(stream.end(), {static_cast<std::uint8_t>(i == 0 ? 0x01 : 0x02), 0x00, 0x00, 0x40});
  }
  stream.push_back(0x00);
  return HandBuiltTiff()
      .number(TIFFTAG_IMAGEWIDTH, 1)
      .number(TIFFTAG_IMAGELENGTH, strips)
      .number(TIFFTAG_BITSPERSAMPLE, 8)
      .number(TIFFTAG_COMPRESSION, COMPRESSION_LZMA)
      .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
      .number(TIFFTAG_ROWSPERSTRIP, 1)
      .placed_pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, stream, std::vector<std::uint32_t>(strips, 0),
                     std::vector<std::uint32_t>(strips, static_cast<std::uint32_t>(stream.size())))
      .bytes();
}

// 2,000 one-row xz strips, each stream of its own header and block, whose one chunk runs over
// the streams after it into a chain of 60,000 empty blocks that all of them share (liblzma reads
// on through a block that holds no chunk): walked to its end stream by stream, the chain would be
// walked 2,000 times. Its last block declares a dictionary of 2 << 26 bytes. The strips are rows
// of 16,384 16-bit RGB pixels, more than a stream's own chunk holds.
Bytes xz_streams_walked_through_one_another() {
  constexpr std::size_t streams = 2000, empty_blocks = 60'000, stream_head = 28;
  constexpr std::size_t chain = streams * stream_head;
  Bytes data;
  for (std::size_t i = 0; i < streams; ++i) {
    Bytes head = xz_stream_header();
    append_xz_block_header(head, 0);
    // An uncompressed chunk that resets the dictionary, of every byte up to the chain.
    const std::size_t chunk = chain - (data.size() + head.size() + 3);
    head.insert(head.end(), {0x01, static_cast<std::uint8_t>((chunk - 1) >> 8), static_cast<std::uint8_t>(chunk - 1)});
    head.push_back(0x40);
    data.insert(data.end(), head.begin(), head.end());
  }
  // The chunks' end and the block's padding, then the empty blocks, each of its end and padding.
  data.insert(data.end(), {0x00, 0x00, 0x00, 0x00});
  for (std::size_t i = 0; i < empty_blocks; ++i) {
    append_xz_block_header(data, i + 1 == empty_blocks ? 30 : 0);
    data.insert(data.end(), {0x00, 0x00, 0x00, 0x00});
  }
  data.push_back(0x00);
  std::vector<std::uint32_t> offsets(streams);
  for (std::size_t i = 0; i < streams; ++i) offsets[i] = static_cast<std::uint32_t>(i * stream_head);
  std::vector<std::uint32_t> counts(streams);
  for (std::size_t i = 0; i < streams; ++i) counts[i] = static_cast<std::uint32_t>(data.size() - offsets[i]);
  return HandBuiltTiff()
      .number(TIFFTAG_IMAGEWIDTH, 16384)
      .number(TIFFTAG_IMAGELENGTH, streams)
      .shorts(TIFFTAG_BITSPERSAMPLE, {16, 16, 16})
      .number(TIFFTAG_COMPRESSION, COMPRESSION_LZMA)
      .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
      .number(TIFFTAG_SAMPLESPERPIXEL, 3)
      .number(TIFFTAG_ROWSPERSTRIP, 1)
      .placed_pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, std::move(data), std::move(offsets),
                     std::move(counts))
      .bytes();
}

// A 4×4 image of one colour of three 8-bit samples in `photometric`, up to its colour's own tags.
HandBuiltTiff flat_colour(std::uint16_t photometric) {
  HandBuiltTiff file;
  file.number(TIFFTAG_IMAGEWIDTH, 4)
      .number(TIFFTAG_IMAGELENGTH, 4)
      .shorts(TIFFTAG_BITSPERSAMPLE, {8, 8, 8})
      .number(TIFFTAG_PHOTOMETRIC, photometric)
      .number(TIFFTAG_SAMPLESPERPIXEL, 3)
      .number(TIFFTAG_ROWSPERSTRIP, 4);
  return file;
}

// The file with its one strip of `pixel` in every pixel.
Bytes with_flat_pixels(HandBuiltTiff& file, std::initializer_list<std::uint8_t> pixel) {
  Bytes pixels;
  for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), pixel);
  return file.pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, pixels).bytes();
}

// YCbCr stored as it is, a chroma pair for each pixel, in studio-range Rec. 709 where libtiff's
// defaults are full-range Rec. 601 subsampled [2, 2]: its subsampling, coefficients and reference
// range as the entries give them, of as many values as given.
Bytes flat_ycbcr(std::vector<std::uint32_t> subsampling, const std::vector<double>& coefficients,
                 const std::vector<double>& reference) {
  HandBuiltTiff file = flat_colour(PHOTOMETRIC_YCBCR);
  file.rationals(TIFFTAG_YCBCRCOEFFICIENTS, coefficients)
      .shorts(TIFFTAG_YCBCRSUBSAMPLING, std::move(subsampling))
      .rationals(TIFFTAG_REFERENCEBLACKWHITE, reference);
  return with_flat_pixels(file, {120, 100, 170});
}

const std::vector<double> rec_709 = {0.2126, 0.7152, 0.0722};
const std::vector<double> studio_range = {16, 235, 128, 240, 128, 240};

// CIE L*a*b* with its white point, D65 where libtiff's default is D50, of as many values as given.
Bytes flat_cielab(const std::vector<double>& white_point) {
  HandBuiltTiff file = flat_colour(PHOTOMETRIC_CIELAB);
  file.rationals(TIFFTAG_WHITEPOINT, white_point);
  return with_flat_pixels(file, {150, 20, 226});
}

const std::vector<double> d65 = {0.3127, 0.329};

// A row of four 8-bit palette indices whose colour map comes before or after its BitsPerSample in
// the directory: libtiff reads the entries in the file's order and ignores a colour map met
// before it knows the bits a sample, and then reads the indices as grey.
Bytes palette_row_with_its_colour_map(bool before_its_bits) {
  std::vector<std::uint32_t> map(3 * 256);
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint32_t>((i * 40503u) & 0xFFFF);
  HandBuiltTiff file;
  file.number(TIFFTAG_IMAGEWIDTH, 4).number(TIFFTAG_IMAGELENGTH, 1);
  if (before_its_bits) file.shorts(TIFFTAG_COLORMAP, map);
  file.number(TIFFTAG_BITSPERSAMPLE, 8).number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  if (!before_its_bits) file.shorts(TIFFTAG_COLORMAP, map);
  return file.pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, {3, 70, 140, 250}).bytes();
}

// The grey row of four with a page number of one value: libtiff leaves out a tag of the wrong
// count, which the pixels do not depend on.
Bytes row_with_a_page_number_of_one_value() {
  return HandBuiltTiff()
      .number(TIFFTAG_IMAGEWIDTH, 4)
      .number(TIFFTAG_IMAGELENGTH, 1)
      .number(TIFFTAG_BITSPERSAMPLE, 8)
      .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
      .shorts(TIFFTAG_PAGENUMBER, {1})
      .pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, {10, 20, 30, 40})
      .bytes();
}

// Grey whose pixels count up from 0, row after row: pixel i is i (modulo 256).
cv::Mat counting_pixels(int rows, int columns) {
  cv::Mat pixels(rows, columns, CV_8U);
  for (int i = 0; i < rows * columns; ++i)
    pixels.at<std::uint8_t>(i / columns, i % columns) = static_cast<std::uint8_t>(i);
  return pixels;
}

// 4×4 grey counting up in one uncompressed strip, as libtiff lays it out with the directory right
// after the strip, of which the file holds `rows` rows, its byte count `count` (none at all when
// none is given): where rows are missing, a strip sized by its rows runs into the directory.
Bytes strip_before_the_directory(std::uint32_t rows, std::optional<std::uint32_t> count) {
  return with_strip_cut(write_tiff(counting_pixels(4, 4), {.rows_per_strip = 4}), 4 * (4 - rows), count);
}

// 16×16 grey counting up in one uncompressed strip, of which the file holds `rows` rows, its byte
// count `count`, right before the value of the file's description: where rows are missing, a
// strip sized by its rows runs into that value.
Bytes strip_before_a_description(std::uint32_t rows, std::uint32_t count) {
  const std::string text = "a description that follows the pixels";
  const cv::Mat held = counting_pixels(static_cast<int>(rows), 16);
  Bytes bytes = HandBuiltTiff()
                    .number(TIFFTAG_IMAGEWIDTH, 16)
                    .number(TIFFTAG_IMAGELENGTH, 16)
                    .number(TIFFTAG_BITSPERSAMPLE, 8)
                    .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
                    .of_type(TIFFTAG_IMAGEDESCRIPTION, TIFF_ASCII, {0, 0})
                    .number(TIFFTAG_ROWSPERSTRIP, 16)
                    .pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS,
                            Bytes(held.begin<std::uint8_t>(), held.end<std::uint8_t>()), {count})
                    .bytes();
  const std::size_t description = entry_of(bytes, TIFFTAG_IMAGEDESCRIPTION);
  put32(bytes, description + 4, static_cast<std::uint32_t>(text.size() + 1));
  put32(bytes, description + 8, static_cast<std::uint32_t>(bytes.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// 4×6 grey counting up in three uncompressed strips of 8 bytes, the second's byte count `count`
// (libtiff writes the counts as shorts): libtiff takes counts of the first two strips that differ
// for wrong, and sizes every strip by its rows.
Bytes second_of_three_strips_counted(std::uint32_t count) {
  TiffStorage storage{.rows_per_strip = 2};
  Bytes bytes = write_tiff(counting_pixels(6, 4), storage);
  const std::size_t counts = entry_of(bytes, TIFFTAG_STRIPBYTECOUNTS);
  if (get16(bytes, counts + 2) != TIFF_SHORT) throw std::logic_error("byte counts that are not shorts");
  put16(bytes, get32(bytes, counts + 8) + 2, count);
  return bytes;
}

}  // namespace

std::vector<HostileImage> hostile_tiff_images() {
  using enum HostileOutcome;
  return {
      {"tiff-deflate-strip-of-one-row.tif", strip_of_one_row(COMPRESSION_ADOBE_DEFLATE), refused},
      {"tiff-lzw-strip-of-one-row.tif", strip_of_one_row(COMPRESSION_LZW), refused},
      {"tiff-packbits-strip-of-one-row.tif", strip_of_one_row(COMPRESSION_PACKBITS), refused},
      {"tiff-jpeg-strip-cut-short.tif", jpeg_strip_cut_short(), refused},
      {"tiff-strip-past-the-end.tif", strip_past_the_end(), refused},
      {"tiff-size-twice-large-first.tif", size_given_twice(8000, 1), bounded},
      {"tiff-size-twice-small-first.tif", size_given_twice(1, 8000), renders, 0, 1, 1},
      {"tiff-pixel-in-a-16000-tile.tif", pixel_in_a_tile(16000, 8, 1), bounded, 16000ull * 16000 * 4},
      {"tiff-16-bit-pixel-in-an-8192-tile.tif", pixel_in_a_tile(8192, 16, 3), bounded, 8192ull * 8192 * 6},
      {"tiff-pixel-in-a-16384-tile.tif", pixel_in_a_tile(16384, 8, 1), refused},
      {"tiff-tiled-deflate-256.tif", tiled_image(), renders, 0, 270, 40},
      {"tiff-grey-and-alpha.tif", grey_and_alpha(), renders, 0, 5, 3},
      {"tiff-big-endian-16-bit.tif", big_endian_16_bit(), renders, 0, 9, 4},
      {"tiff-signed-8-bit.tif", signed_8_bit(), renders, 0, 6, 4},
      {"tiff-planes-with-one-strip-offset.tif", planes_with_one_strip_offset(), refused},
      {"tiff-tags-repeating-one-large-blob.tif", tags_repeating_one_large_blob(), refused},
      {"tiff-zstd-strip-declaring-a-large-window.tif", zstd_frame_declaring_a_large_window(), bounded,
       std::uint64_t{1} << 27},
      {"tiff-xz-strip-declaring-a-large-dictionary.tif", xz_blocks_declaring({30}), bounded, std::uint64_t{1} << 27},
      {"tiff-xz-second-block-declaring-a-large-dictionary.tif", xz_blocks_declaring({12, 30}), bounded,
       std::uint64_t{1} << 27},
      {"tiff-old-style-jpeg.tif", old_style_jpeg_tiff(old_style_jpeg_stream()), renders, 0, 16, 16},
      {"tiff-xz-strip-ending-where-a-block-declaring-a-large-dictionary-begins.tif",
       xz_blocks_declaring({12, 30}, 1, 1), bounded, std::uint64_t{1} << 27},
      {"tiff-xz-strip-ending-within-a-block-before-one-declaring-a-large-dictionary.tif",
       xz_blocks_declaring({12, 30}, 2, 1), renders, 0, 1, 1},
      {"tiff-xz-strips-sharing-one-stream-of-small-chunks.tif", xz_strips_sharing_one_stream_of_small_chunks(), renders,
       0, 1, 4000, true},
      {"tiff-xz-streams-walked-through-one-another.tif", xz_streams_walked_through_one_another(), bounded,
       std::uint64_t{1} << 27, 0, 0, true},
      {"tiff-deflate-float-stream-past-the-strip.tif", float_stream_past_the_strip(), renders, 0, 80, 6},
      {"tiff-deflate-16-bit-differenced-stream-past-the-strip.tif", differenced_16_bit_stream_past_the_strip(), renders,
       0, 64, 5},
      {"tiff-deflate-8-bit-stream-past-the-strip.tif", rgb_8_bit_stream_past_the_strip(), renders, 0, 100, 6},
      {"tiff-deflate-last-strip-of-full-rows.tif", last_strip_of_full_rows(), renders, 0, 160, 5},
      {"tiff-cmyk-and-alpha.tif", cmyk_and_alpha(), renders, 0, 6, 4},
      {"tiff-logl.tif", log_data(PHOTOMETRIC_LOGL, 32), renders, 0, 6, 4},
      {"tiff-logl-8-bits-per-sample.tif", log_data(PHOTOMETRIC_LOGL, 8), renders, 0, 6, 4},
      {"tiff-logl-12-bits-per-sample.tif", log_data(PHOTOMETRIC_LOGL, 12), renders, 0, 6, 4},
      {"tiff-logl-16-bits-per-sample.tif", log_data(PHOTOMETRIC_LOGL, 16), renders, 0, 6, 4},
      {"tiff-logluv-8-bits-per-sample.tif", log_data(PHOTOMETRIC_LOGLUV, 8), renders, 0, 6, 4},
      {"tiff-logluv-12-bits-per-sample.tif", log_data(PHOTOMETRIC_LOGLUV, 12), renders, 0, 6, 4},
      {"tiff-logluv-16-bits-per-sample.tif", log_data(PHOTOMETRIC_LOGLUV, 16), renders, 0, 6, 4},
      {"tiff-logluv-32-bits-per-sample.tif", log_data(PHOTOMETRIC_LOGLUV, 32), renders, 0, 6, 4},
      {"tiff-rgb-tiles-right-to-left.tif", rgb_tiles_in(ORIENTATION_TOPRIGHT), renders, 0, 53, 37},
      {"tiff-bilevel-tiles-turned.tif", bilevel_tiles_turned(), renders, 0, 21, 45},
      {"tiff-palette-of-8-bit-colour-map.tif", palette_of_8_bit_colour_map(), renders, 0, 9, 7},
      {"tiff-1-bit-palette-pixel.tif", one_pixel_of_a_1_bit_palette(), renders, 0, 1, 1},
      {"tiff-pixarlog-16-bit-rgb-strip.tif", pixarlog_rgb_strip(16), renders, 0, 512, 384},
      {"tiff-pixarlog-float-rgb-strip.tif", pixarlog_rgb_strip(32), renders, 0, 512, 384},
      {"tiff-minimum-is-white-12-bit.tif", minimum_is_white_12_bit(), renders, 0, 7, 4},
      {"tiff-1-bit-rgb.tif", one_bit_rgb(), refused},
      {"tiff-unknown-compression.tif", row_of_four_zeros({8}, 12345, PREDICTOR_NONE), refused},
      {"tiff-bits-differing-per-sample.tif", row_of_four_zeros({5, 6, 5}, COMPRESSION_NONE, PREDICTOR_NONE), refused},
      {"tiff-predictor-of-a-type-libtiff-leaves-out.tif",
       differenced_row_with_a_tag_of_type(TIFFTAG_PREDICTOR, TIFF_ASCII), refused},
      {"tiff-page-number-of-a-type-libtiff-leaves-out.tif",
       differenced_row_with_a_tag_of_type(TIFFTAG_PAGENUMBER, TIFF_ASCII), renders, 0, 4, 1},
      {"tiff-12-bit-differenced.tif", row_of_four_zeros({12}, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL),
       refused},
      {"tiff-ycbcr-stored-as-it-is.tif", flat_ycbcr({1, 1}, rec_709, studio_range), renders, 0, 4, 4},
      {"tiff-ycbcr-subsampling-of-one-value.tif", flat_ycbcr({1}, rec_709, studio_range), refused},
      {"tiff-ycbcr-subsampling-of-three-values.tif", flat_ycbcr({1, 1, 1}, rec_709, studio_range), refused},
      {"tiff-ycbcr-coefficients-of-two-values.tif", flat_ycbcr({1, 1}, {0.2126, 0.7152}, studio_range), refused},
      {"tiff-ycbcr-reference-of-five-values.tif", flat_ycbcr({1, 1}, rec_709, {16, 235, 128, 240, 128}), refused},
      {"tiff-cielab-of-its-white-point.tif", flat_cielab(d65), renders, 0, 4, 4},
      {"tiff-cielab-white-point-of-one-value.tif", flat_cielab({0.3127}), refused},
      {"tiff-colour-map-after-its-bits-per-sample.tif", palette_row_with_its_colour_map(false), renders, 0, 4, 1},
      {"tiff-colour-map-before-its-bits-per-sample.tif", palette_row_with_its_colour_map(true), refused},
      {"tiff-page-number-of-one-value.tif", row_with_a_page_number_of_one_value(), renders, 0, 4, 1},
      {"tiff-whole-strip-counted-zero.tif", strip_before_the_directory(4, 0), renders, 0, 4, 4},
      {"tiff-strip-of-half-its-rows.tif", strip_before_the_directory(2, 8), refused},
      {"tiff-strip-of-half-its-rows-counted-zero.tif", strip_before_the_directory(2, 0), refused},
      {"tiff-whole-strip-without-byte-counts.tif", strip_before_the_directory(4, std::nullopt), renders, 0, 4, 4},
      {"tiff-strip-of-half-its-rows-without-byte-counts.tif", strip_before_the_directory(2, std::nullopt), refused},
      {"tiff-whole-strip-counted-zero-before-a-description.tif", strip_before_a_description(16, 0), renders, 0, 16, 16},
      {"tiff-strip-of-half-its-rows-before-a-description.tif", strip_before_a_description(8, 128), refused},
      {"tiff-strip-of-half-its-rows-counted-zero-before-a-description.tif", strip_before_a_description(8, 0), refused},
      {"tiff-second-of-three-strips-counted-short.tif", second_of_three_strips_counted(4), refused},
      {"tiff-second-of-three-strips-counted-long.tif", second_of_three_strips_counted(12), renders, 0, 4, 6},
  };
}

}  // namespace morvalen::test
