#include "common/image/tiff/TiffWorkingMemory.h"

#include <tiffio.h>

#include <algorithm>
#include <opencv2/core.hpp>
#include <vector>

#include "common/image/base/ByteOrder.h"
#include "common/image/base/Saturating.h"

namespace morvalen::image_codecs::tiff {

namespace {

// libtiff's bookkeeping of one entry: the entry as read, the description of a tag it does not
// know and its name, the value's record and the arrays of them that grow as entries are added.
constexpr std::uint64_t entry_bookkeeping = 256;

// The most strips or tiles libtiff pads a short table to; it refuses a directory of more.
constexpr std::uint64_t most_padded_blocks = 1'000'000;

// The longest array of values that libtiff may keep in a wider type than the file's (its arrays
// with a 16-bit count: sub-directory offsets and the DNG tags as floats and 32-bit integers).
constexpr std::uint64_t longest_widened = 65'535;

// The strips of an image of `height` rows in `planes` planes, by the directory's own rows a strip
// (all of them when it gives none).
std::uint64_t strips_of(const Directory& directory, std::uint64_t height, std::uint64_t planes) {
  const std::uint64_t rows = std::max<std::uint64_t>(directory.number_or(TIFFTAG_ROWSPERSTRIP, height), 1);
  return saturating_product({std::max<std::uint64_t>(divided_up(height, rows), 1), planes});
}

bool is_block_table(std::uint16_t tag) {
  return tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_STRIPBYTECOUNTS || tag == TIFFTAG_TILEOFFSETS ||
         tag == TIFFTAG_TILEBYTECOUNTS;
}

// zstd's decoding context beside its window: a block of at most 128 kB, its input buffer and
// tables. liblzma's decoder beside its dictionary: its probabilities and the xz stream's state.
constexpr std::uint64_t zstd_state_bytes = 512 << 10;
constexpr std::uint64_t lzma_state_bytes = 256 << 10;

// The largest window a zstd decoder accepts by default (2^27 bytes); a frame that declares more
// is refused.
constexpr std::uint64_t zstd_largest_window = std::uint64_t{1} << 27;

// The window of the first zstd frame in `stream`, the one libtiff decodes a strip or tile from:
// the frame's content size when it is one segment, else its window descriptor's.
std::uint64_t zstd_window(std::span<const std::uint8_t> stream) {
  constexpr std::uint64_t frame_magic = 0xFD2FB528;
  constexpr std::size_t dictionary_id_sizes[] = {0, 1, 2, 4};
  constexpr std::size_t content_size_sizes[] = {0, 2, 4, 8};
  if (stream.size() < 6 || load_little_endian<std::uint32_t>(stream.data()) != frame_magic) return 0;
  const std::uint8_t descriptor = stream[4];
  if ((descriptor >> 5 & 1) == 0) {
    const unsigned exponent = stream[5] >> 3, mantissa = stream[5] & 7;
    const std::uint64_t base = std::uint64_t{1} << (10 + exponent);
    return std::min(base + base / 8 * mantissa, zstd_largest_window);
  }
  // One segment: the content size, of 1 byte when its flag is 0, and of 2 bytes less 256.
  const std::size_t at = 5 + dictionary_id_sizes[descriptor & 3];
  const std::size_t size = (descriptor >> 6) == 0 ? 1 : content_size_sizes[descriptor >> 6];
  if (stream.size() < at + size) return 0;
  const std::uint64_t content =
      load_number(stream.data() + at, static_cast<unsigned>(size), false) + (size == 2 ? 256 : 0);
  return std::min(content, zstd_largest_window);
}

// The largest dictionary an LZMA2 filter declares (by property 40, and taken so for any larger).
constexpr std::uint64_t largest_xz_dictionary = 0xFFFFFFFF;

// The largest dictionary of the LZMA2 filters of the blocks of the xz stream in `stream` that
// liblzma reaches while it decodes the `block_bytes` bytes of a strip or tile, block after block
// as liblzma takes them: it allocates each block's dictionary as declared once it has read the
// block's header. It stops within the chunk that gives the strip's last byte, or, when that chunk
// ends the strip exactly, at the next chunk with any byte to give: the ends of blocks and the
// headers of blocks (even empty ones) before it are read. Each block and chunk walked takes one
// of `steps_left`; with none left, the largest dictionary a block may declare.
std::uint64_t xz_dictionary(std::span<const std::uint8_t> stream, std::uint64_t block_bytes,
                            std::uint64_t& steps_left) {
  constexpr std::uint8_t magic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
  constexpr std::uint64_t lzma2 = 0x21;
  if (stream.size() < 12 || !std::equal(std::begin(magic), std::end(magic), stream.begin())) return 0;
  // The size of each block's check, by the check type the stream's flags name.
  constexpr std::size_t check_sizes[] = {0, 4, 4, 4, 8, 8, 8, 16, 16, 16, 32, 32, 32, 64, 64, 64};
  const std::size_t check_size = check_sizes[stream[7] & 0xF];
  std::uint64_t largest = 0, decoded = 0;
  std::size_t at = 12;
  const auto step = [&steps_left] {
    if (steps_left == 0) return false;
    --steps_left;
    return true;
  };
  // A block header (its size in 4-byte units less one; 0 begins the index), its LZMA2 chunks,
  // its padding to four bytes and its check.
  while (at < stream.size() && stream[at] != 0) {
    if (!step()) return largest_xz_dictionary;
    const std::size_t block = at, header_end = std::min(at + (std::size_t{stream[at]} + 1) * 4, stream.size());
    const std::uint8_t flags = at + 1 < header_end ? stream[at + 1] : 0;
    at += 2;
    const auto varint = [&]() {
      std::uint64_t value = 0;
      for (unsigned shift = 0; at < header_end && shift < 63; shift += 7) {
        const std::uint8_t byte = stream[at++];
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) break;
      }
      return value;
    };
    if ((flags & 0x40) != 0) varint();  // compressed size
    if ((flags & 0x80) != 0) varint();  // uncompressed size
    for (unsigned filter = 0; filter <= (flags & 3u) && at < header_end; ++filter) {
      const std::uint64_t id = varint(), properties = varint();
      if (id == lzma2 && properties == 1 && at < header_end) {
        const unsigned bits = stream[at] & 0x3F;
        const std::uint64_t dictionary =
            bits >= 40 ? largest_xz_dictionary : std::uint64_t{2u | (bits & 1u)} << (bits / 2 + 11);
        largest = std::max(largest, dictionary);
      }
      at += static_cast<std::size_t>(std::min<std::uint64_t>(properties, header_end - at));
    }
    at = header_end;
    // LZMA2 chunks: 0 ends them; 1 and 2 hold so many bytes as they are; from 0x80 on, an LZMA
    // chunk of so many packed bytes (after its properties from 0xC0 on) that unpack to the
    // number its control's low bits begin.
    while (at < stream.size() && stream[at] != 0) {
      if (decoded >= block_bytes) return largest;  // no room left for this chunk's bytes
      if (!step()) return largest_xz_dictionary;
      const std::uint8_t control = stream[at];
      if (control < 0x80) {
        if (control > 2 || at + 3 > stream.size()) return largest;
        const std::size_t size = load_big_endian<std::uint16_t>(stream.data() + at + 1) + std::size_t{1};
        decoded += size;
        at += 3 + size;
      } else {
        if (at + 5 > stream.size()) return largest;
        decoded += (std::uint64_t{control & 0x1Fu} << 16 | load_big_endian<std::uint16_t>(stream.data() + at + 1)) + 1;
        at += 5 + (control >= 0xC0 ? 1 : 0) +
              static_cast<std::size_t>(load_big_endian<std::uint16_t>(stream.data() + at + 3) + 1);
      }
      if (decoded > block_bytes) return largest;
    }
    ++at;
    at += (4 - (at - block) % 4) % 4 + check_size;
  }
  return largest;
}

// What a codec takes beside libtiff's buffer to decode one strip or tile: libjpeg's coefficients
// of a block of several scans (two bytes a sample), zstd's and liblzma's windows (as the streams
// declare them) and state, JBIG-KIT's image (at most the block), libwebp's and LERC's own buffers
// of the block's pixels, and PixarLog's buffer of 16-bit values, which it sizes by the image's
// width and the rows of a strip (of a tiled image too), with one pixel more.
std::uint64_t codec_bytes(const Layout& layout, std::uint64_t pixels, std::uint64_t window_bytes) {
  const std::uint64_t block_bytes = layout.block_bytes, samples = layout.samples;
  switch (layout.compression) {
    case COMPRESSION_PIXARLOG: {
      const std::uint64_t stride = layout.planar == PLANARCONFIG_CONTIG ? samples : 1;
      return saturating_product(
          {2, stride, saturating_sum({saturating_product({layout.width, layout.rows_per_strip}), 1})});
    }
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      return saturating_product({2, pixels, samples});
    case COMPRESSION_ZSTD:
      return saturating_sum({window_bytes, zstd_state_bytes});
    case COMPRESSION_LZMA:
      return saturating_sum({window_bytes, lzma_state_bytes});
    case COMPRESSION_JBIG:
      return block_bytes;
    case COMPRESSION_WEBP:
      return saturating_sum({block_bytes, saturating_product({8, pixels})});
    case COMPRESSION_LERC:
      return saturating_sum({saturating_product({2, block_bytes}), pixels});
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
      return saturating_product({4, pixels});
    default:
      return 0;
  }
}

}  // namespace

std::uint64_t largest_stream_window(std::uint16_t compression, std::vector<StreamPlace> streams,
                                    std::span<const std::uint8_t> bytes, std::uint64_t block_bytes) {
  if (compression != COMPRESSION_ZSTD && compression != COMPRESSION_LZMA) return 0;
  // Blocks that share a stream share its walk, as far as the longest of them runs.
  std::ranges::sort(streams, [](const StreamPlace& a, const StreamPlace& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.length > b.length;
  });
  // The distinct streams of a sound file lie apart, and each block or chunk walked is at least 4
  // bytes of one: walking them all takes fewer steps than the file has bytes.
  std::uint64_t steps_left = bytes.size(), largest = 0;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const StreamPlace& place = streams[i];
    if ((i > 0 && place.offset == streams[i - 1].offset) || place.offset >= bytes.size()) continue;
    const auto stream = bytes.subspan(static_cast<std::size_t>(place.offset),
                                      static_cast<std::size_t>(std::min(place.length, bytes.size() - place.offset)));
    largest = std::max(largest, compression == COMPRESSION_ZSTD ? zstd_window(stream)
                                                                : xz_dictionary(stream, block_bytes, steps_left));
  }
  return largest;
}

std::uint64_t directory_bytes(const Directory& directory, std::uint64_t blocks, std::uint64_t file_bytes) {
  std::uint64_t held = 0, most_read = 0;
  for (const DirectoryEntry& entry : directory.entries) {
    held = saturating_sum({held, entry_bookkeeping});
    const std::uint64_t size = type_size(entry.type);
    if (is_block_table(entry.tag)) {
      // Read as far as the blocks go, and kept as 64-bit offsets, padded to the blocks.
      const std::uint64_t read = saturating_product({std::min(entry.count, blocks), size});
      const std::uint64_t kept =
          saturating_product({8, std::max(std::min(entry.count, blocks), std::min(blocks, most_padded_blocks))});
      held = saturating_sum({held, kept});
      if (read <= file_bytes) most_read = std::max(most_read, saturating_sum({read, kept}));
      continue;
    }
    const std::uint64_t read = saturating_product({entry.count, size});
    if (size == 0 || read > file_bytes) continue;
    // ASCII is kept with a terminating zero of libtiff's own when the file gives none.
    const std::uint64_t width = entry.count <= longest_widened ? 8 : size;
    const std::uint64_t kept = entry.count * width + (entry.type == TIFF_ASCII ? 1 : 0);
    held = saturating_sum({held, kept});
    // Read, converted, then copied into the value libtiff keeps.
    most_read = std::max(most_read, read + kept);
  }
  return saturating_sum({held, most_read});
}

std::uint64_t declared_blocks(const Directory& directory) {
  const std::uint64_t width = directory.number_or(TIFFTAG_IMAGEWIDTH, 0);
  const std::uint64_t height = directory.number_or(TIFFTAG_IMAGELENGTH, 0);
  const std::uint64_t planes = directory.number_or(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE
                                   ? directory.number_or(TIFFTAG_SAMPLESPERPIXEL, 1)
                                   : 1;
  if (directory.find(TIFFTAG_TILEWIDTH) != nullptr) {
    return saturating_product({divided_up(width, directory.number_or(TIFFTAG_TILEWIDTH, 0)),
                               divided_up(height, directory.number_or(TIFFTAG_TILELENGTH, 0)), planes});
  }
  return strips_of(directory, height, planes);
}

std::uint64_t blocks_of(const Layout& layout, const Directory& directory, TIFF* tiff) {
  if (layout.tiled) return TIFFNumberOfTiles(tiff);
  return strips_of(directory, layout.height, layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1);
}

std::uint64_t working_bytes(const Layout& layout, std::uint64_t directory_bytes, std::uint64_t window_bytes,
                            std::uint16_t predictor, std::uint64_t scanline_bytes, std::uint16_t fill_order,
                            std::uint64_t file_bytes) {
  const std::uint64_t pixels = std::uint64_t{layout.block_width} * layout.block_height;
  std::uint64_t bytes =
      saturating_sum({library_state_bytes, directory_bytes, codec_bytes(layout, pixels, window_bytes)});
  const auto add = [&bytes](std::uint64_t more) { bytes = saturating_sum({bytes, more}); };
  if (layout.route == Route::rgba) {
    // libtiff fills its own buffer (of three or four planes when they are separate), which the
    // RGBA interface turns into the reader's raster of 32-bit pixels. It has libjpeg give YCbCr
    // as RGB, at full resolution.
    const bool ycbcr_as_rgb = layout.photometric == PHOTOMETRIC_YCBCR && layout.compression == COMPRESSION_JPEG;
    const std::uint64_t libtiff_block =
        ycbcr_as_rgb ? std::max(layout.block_bytes, saturating_product({3, pixels})) : layout.block_bytes;
    add(saturating_product({layout.separate() ? 4u : 1u, libtiff_block}));
    add(saturating_product({4, pixels}));
  } else {
    if (!layout.decodes_in_place()) add(layout.block_bytes);
    // Packed samples are unpacked into a block of 16-bit ones.
    if (layout.packed()) add(saturating_product({pixels, layout.separate() ? 1u : layout.samples, 2}));
    // The floating-point predictor undoes its differences in a row of its own.
    if (predictor == PREDICTOR_FLOATINGPOINT) add(scanline_bytes);
  }
  if (fill_order == FILLORDER_LSB2MSB) add(file_bytes);
  // A turned image is put upright in a second image, and CIE XYZ is turned into BGR through a
  // copy of the first (cv::cvtColor over the same image); the two never coexist beside the result.
  if (layout.turned() || layout.xyz) {
    add(saturating_product({layout.width, layout.height, static_cast<std::uint64_t>(CV_ELEM_SIZE(layout.type))}));
  }
  return bytes;
}

}  // namespace morvalen::image_codecs::tiff
