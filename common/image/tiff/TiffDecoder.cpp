#include "common/image/tiff/TiffDecoder.h"

#include <algorithm>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "common/image/base/Saturating.h"
#include "common/image/tiff/TiffBlockBytes.h"
#include "common/image/tiff/TiffDirectory.h"
#include "common/image/tiff/TiffLayout.h"
#include "common/image/tiff/TiffPixels.h"
#include "common/image/tiff/TiffReader.h"
#include "common/image/tiff/TiffWorkingMemory.h"

namespace morvalen::image_codecs::tiff {

namespace {

// Why libtiff stopped, held to `held` a block: an allocation above that limit, one the
// machine had no memory for, or damage, in libtiff's words.
std::unexpected<Refusal> refused(const Reader& reader, MemoryHeld held) {
  if (reader.reports().allocation_refused) return std::unexpected(beyond(ImageFormat::tiff, held));
  if (reader.reports().machine_refused) return std::unexpected(out_of_memory(ImageFormat::tiff, held));
  if (reader.reports().unsupported) {
    return std::unexpected(not_read("data libtiff cannot decode (libtiff: " + reader.trouble() + ")"));
  }
  return std::unexpected(damaged(ImageFormat::tiff, "libtiff", reader.trouble()));
}

// The layout's refusal, but where libtiff reported that the machine refused an allocation: that
// refusal (libtiff's RGBA interface, for one, finds no conversion where it got no memory for its
// tables).
std::unexpected<Refusal> refused_layout(const Reader& reader, const Refusal& refusal, MemoryHeld held) {
  if (reader.reports().machine_refused) return refused(reader, held);
  return std::unexpected(refusal);
}

// The layout of the directory libtiff has read, refused with libtiff's reason where it reported
// one, and where libtiff would read a block's pixels from other bytes.
Decoded<Layout> checked_layout(const Reader& reader, const Directory& directory, std::span<const std::uint8_t> bytes,
                               MemoryHeld held) {
  auto layout = layout_of(reader.tiff(), directory, bytes);
  if (!layout) return refused_layout(reader, layout.error(), held);
  if (reader.troubled()) return refused(reader, held);
  if (auto refusal = blocks_over_other_bytes(reader.tiff(), *layout, directory, bytes)) {
    return std::unexpected(std::move(*refusal));
  }
  // libtiff reports a strip or tile table it could not read as the check reads it.
  if (reader.troubled()) return refused(reader, held);
  return layout;
}

// The first directory as the file gives it, refused before libtiff reads it when libtiff would
// take more than headers are read within.
Decoded<Directory> directory_within_inspection_memory(std::span<const std::uint8_t> bytes) {
  auto directory = first_directory(bytes);
  if (!directory) return directory;
  const std::uint64_t needed =
      saturating_sum({library_state_bytes, directory_bytes(*directory, declared_blocks(*directory), bytes.size())});
  if (needed > inspection_memory_limit) {
    return std::unexpected("the TIFF's first directory would take " + std::to_string(needed >> 20) +
                           " MB to read, more than the " + std::to_string(inspection_memory_limit >> 20) +
                           " MB a header is read within");
  }
  return directory;
}

// libtiff inflates a whole strip or tile through libdeflate, which stops short of the last match
// or stored block of a stream that inflates to more than the block, and libtiff takes that for
// success: the block's tail is never written. Its zlib path fills the block from the stream's
// first bytes, whatever follows them, and refuses a stream that ends short of the block as
// libdeflate does.
void inflate_through_zlib(TIFF* tiff, std::uint16_t compression) {
  if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE) {
    TIFFSetField(tiff, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
  }
}

bool is_bottom_up(std::uint16_t orientation) {
  return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT ||
         orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_LEFTBOT;
}

// Whether libtiff's RGBA interface mirrors the columns of what it reads: those of images stored
// right to left.
bool is_right_to_left(std::uint16_t orientation) {
  return orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
         orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
}

// Strip by strip or tile by tile through libtiff's RGBA interface, which delivers each block's
// rows bottom up and mirrors the columns of images stored right to left, each tile's within the
// tile; images stored bottom up are turned upright here, as their rows are placed, and a mirrored
// tile is placed where its columns lie once the image is mirrored.
bool read_rgba(Reader& reader, const Layout& layout, cv::Mat& image) {
  TIFF* tiff = reader.tiff();
  const std::uint32_t block_width = layout.block_width, block_height = layout.block_height;
  // Left unset, so that no page of it is touched before libtiff decodes into it.
  const auto raster = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t{block_width} * block_height);
  const bool bottom_up = is_bottom_up(layout.orientation);
  const bool mirrored_tiles = layout.tiled && is_right_to_left(layout.orientation);
  const int channels = image.channels();
  for (std::uint32_t y = 0; y < layout.height; y += block_height) {
    const std::uint32_t rows = std::min(block_height, layout.height - y);
    const std::uint32_t image_y = bottom_up ? layout.height - y - rows : y;
    for (std::uint32_t x = 0; x < layout.width; x += block_width) {
      const std::uint32_t columns = std::min(block_width, layout.width - x);
      const std::uint32_t image_x = mirrored_tiles ? layout.width - x - columns : x;
      std::uint32_t* const pixels = raster.get();
      int read = 0;
      if (!reader.call([&] {
            read = layout.tiled ? TIFFReadRGBATileExt(tiff, x, y, pixels, 1) : TIFFReadRGBAStripExt(tiff, y, pixels, 1);
          })) {
        return false;
      }
      if (read == 0) reader.note_failure();
      if (read == 0 || reader.troubled()) return false;
      // A tile at the bottom edge has its rows at the end of the raster.
      const std::uint32_t* first = raster.get() + (layout.tiled ? std::size_t{block_height - rows} * block_width : 0);
      for (std::uint32_t i = 0; i < rows; ++i) {
        put_rgba_row(first + std::size_t{i} * block_width, columns,
                     image.ptr(static_cast<int>(image_y + rows - i - 1)) + std::size_t{image_x} * channels, channels);
      }
    }
  }
  return true;
}

// One strip or tile of a plane into `target`, which must have room for all of the bytes libtiff
// sizes it at (a strip at the bottom has only the image's rows left): the bytes it filled, or
// nothing.
std::optional<std::size_t> read_block(Reader& reader, const Layout& layout, std::uint32_t x, std::uint32_t y,
                                      std::uint16_t plane, std::span<std::uint8_t> target) {
  TIFF* tiff = reader.tiff();
  const tmsize_t expected =
      layout.tiled ? TIFFTileSize(tiff) : TIFFVStripSize(tiff, std::min(layout.block_height, layout.height - y));
  if (expected <= 0 || static_cast<std::uint64_t>(expected) > target.size()) return std::nullopt;
  tmsize_t read = 0;
  if (!reader.call([&] {
        read = layout.tiled ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, plane), target.data(), expected)
                            : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y, plane), target.data(), expected);
      })) {
    return std::nullopt;
  }
  if (read != expected) reader.note_failure();
  if (read != expected || reader.troubled()) return std::nullopt;
  return static_cast<std::size_t>(expected);
}

// Strips of contiguous samples whose channels are the stored ones are decoded straight into the
// image's rows, red and blue swapped while the strip is fresh in the cache; everything else
// through a buffer of one block.
bool read_samples(Reader& reader, const Layout& layout, cv::Mat& image) {
  const bool swapped = image.channels() >= 3 && layout.sources[0] == 2;
  if (layout.decodes_in_place()) {
    for (std::uint32_t y = 0; y < layout.height; y += layout.block_height) {
      std::uint8_t* row = image.ptr(static_cast<int>(y));
      const std::span rows_left(row, static_cast<std::size_t>(image.dataend - row));
      if (!read_block(reader, layout, 0, y, 0, rows_left)) return false;
      const auto end = static_cast<int>(std::min(y + layout.block_height, layout.height));
      if (swapped) swap_red_and_blue(image, static_cast<int>(y), end);
    }
    return true;
  }
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(layout.block_bytes);
  const int planes = layout.separate() ? layout.samples : 1;
  // Packed samples are unpacked, a block at a time, into 16-bit ones.
  const std::size_t block_values = std::size_t{layout.block_width} * (layout.separate() ? 1 : layout.samples);
  const std::size_t unpacked_values = layout.packed() ? block_values * layout.block_height : 0;
  const auto unpacked = std::make_unique_for_overwrite<std::uint16_t[]>(unpacked_values);
  for (std::uint32_t y = 0; y < layout.height; y += layout.block_height) {
    for (std::uint32_t x = 0; x < layout.width; x += layout.block_width) {
      const BlockPlace place{x, y, std::min(layout.block_height, layout.height - y),
                             std::min(layout.block_width, layout.width - x), layout.block_width};
      for (int plane = 0; plane < planes; ++plane) {
        const auto filled = read_block(reader, layout, x, y, static_cast<std::uint16_t>(plane),
                                       std::span(block.get(), layout.block_bytes));
        if (!filled) return false;
        std::span<const std::uint8_t> samples(block.get(), *filled);
        if (layout.packed()) {
          const std::size_t rows = layout.tiled ? layout.block_height : place.rows;
          if (!unpack_rows(samples, rows, block_values, layout.sample_bits,
                           std::span(unpacked.get(), unpacked_values))) {
            return false;
          }
          samples = std::span(reinterpret_cast<const std::uint8_t*>(unpacked.get()),
                              rows * block_values * sizeof(std::uint16_t));
        }
        if (!put_samples(samples, place, layout.samples, layout.separate() ? plane : -1, layout.sources, image)) {
          return false;
        }
      }
    }
  }
  return true;
}

// How an image stored in an orientation is put upright, as OpenCV put it: transposed or not,
// then mirrored by cv::flip's code (or not). Through libtiff's RGBA interface, which mirrors
// columns itself and whose rows are placed upright as they are read, only the turned
// orientations are left.
struct Turn {
  bool transpose = false;
  std::optional<int> flip;
};

Turn turn_of(const Layout& layout) {
  constexpr int columns = 1, rows = 0, both = -1;
  if (layout.route == Route::rgba) {
    switch (layout.orientation) {
      case ORIENTATION_LEFTTOP:
      case ORIENTATION_RIGHTBOT:
        return {true, std::nullopt};
      case ORIENTATION_RIGHTTOP:
      case ORIENTATION_LEFTBOT:
        return {true, both};
      default:
        return {};
    }
  }
  switch (layout.orientation) {
    case ORIENTATION_TOPRIGHT:
      return {false, columns};
    case ORIENTATION_BOTRIGHT:
      return {false, both};
    case ORIENTATION_BOTLEFT:
      return {false, rows};
    case ORIENTATION_LEFTTOP:
      return {true, std::nullopt};
    case ORIENTATION_RIGHTTOP:
      return {true, columns};
    case ORIENTATION_RIGHTBOT:
      return {true, both};
    case ORIENTATION_LEFTBOT:
      return {true, rows};
    default:
      return {};
  }
}

// Mirroring is done in place; turning takes a second image.
cv::Mat upright(cv::Mat stored, const Layout& layout) {
  const Turn turn = turn_of(layout);
  cv::Mat image = stored;
  if (turn.transpose) cv::transpose(stored, image);
  if (turn.flip) cv::flip(image, image, *turn.flip);
  return image;
}

}  // namespace

// Classic TIFF (version 42) or BigTIFF (43), in either byte order.
bool has_signature(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return false;
  const auto is_version = [](std::uint8_t high, std::uint8_t low) { return high == 0 && (low == 42 || low == 43); };
  return (bytes[0] == 'I' && bytes[1] == 'I' && is_version(bytes[3], bytes[2])) ||
         (bytes[0] == 'M' && bytes[1] == 'M' && is_version(bytes[2], bytes[3]));
}

Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes) {
  const auto directory = directory_within_inspection_memory(bytes);
  if (!directory) return std::unexpected(directory.error());
  const Reader reader(bytes, inspection_memory_limit);
  if (!reader.opened()) return refused(reader, header_allowance);
  const auto layout = checked_layout(reader, *directory, bytes, header_allowance);
  if (!layout) return std::unexpected(layout.error());
  return info_of(*layout);
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& inspected) {
  const auto directory = first_directory(bytes);
  if (!directory) return std::unexpected(directory.error());
  const MemoryHeld held = declared_working_memory(inspected.working_bytes);
  Reader reader(bytes, inspected.working_bytes);
  if (!reader.opened()) return refused(reader, held);
  const auto layout = checked_layout(reader, *directory, bytes, held);
  if (!layout) return std::unexpected(layout.error());
  if (const auto difference = differs_from_inspection(inspected, info_of(*layout))) {
    return std::unexpected(*difference);
  }
  inflate_through_zlib(reader.tiff(), layout->compression);
  if (reader.troubled()) return refused(reader, held);
  cv::Mat stored(static_cast<int>(layout->height), static_cast<int>(layout->width), layout->type);
  const bool read =
      layout->route == Route::rgba ? read_rgba(reader, *layout, stored) : read_samples(reader, *layout, stored);
  if (!read) {
    if (reader.troubled()) return refused(reader, held);
    return std::unexpected(damaged(ImageFormat::tiff, "libtiff", "a strip or tile decoded short of its size"));
  }
  if (layout->inverted_bits != 0) invert_grey(stored, layout->sources, layout->inverted_bits);
  cv::Mat image = upright(std::move(stored), *layout);
  if (layout->xyz) cv::cvtColor(image, image, cv::COLOR_XYZ2BGR);
  return image;
}

}  // namespace morvalen::image_codecs::tiff
