#include "common/image/tiff/TiffBlockBytes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/image/base/ByteOrder.h"

namespace morvalen::image_codecs::tiff {

namespace {

Refusal damaged_blocks(const std::string& what) { return damaged(ImageFormat::tiff, "the first directory", what); }

// The bytes that the rows of strip `strip` take uncompressed, in strips of `rows_per_strip` rows
// (of one plane when the samples lie in separate planes).
std::uint64_t strip_bytes(TIFF* tiff, const Layout& layout, std::uint64_t rows_per_strip, std::uint64_t strip) {
  const std::uint64_t strips_per_plane = divided_up(layout.height, rows_per_strip);
  const std::uint64_t first_row = (strip % strips_per_plane) * rows_per_strip;
  return TIFFVStripSize64(tiff, static_cast<std::uint32_t>(std::min(rows_per_strip, layout.height - first_row)));
}

// An uncompressed strip whose own byte count gives fewer bytes than its rows take, which libtiff
// took the rows' bytes for, reading on into what follows it.
std::optional<Refusal> strip_ending_early(TIFF* tiff, const Layout& layout, const Directory& directory,
                                          std::span<const std::uint8_t> bytes) {
  const DirectoryEntry* counts = directory.find(TIFFTAG_STRIPBYTECOUNTS);
  if (layout.tiled || layout.compression != COMPRESSION_NONE || counts == nullptr) return std::nullopt;
  // The file's own rows a strip, which libtiff may have changed as it chopped a single strip.
  const std::uint64_t rows_per_strip =
      std::clamp<std::uint64_t>(directory.number_or(TIFFTAG_ROWSPERSTRIP, layout.height), 1, layout.height);
  const std::uint64_t strips = divided_up(layout.height, rows_per_strip) * (layout.separate() ? layout.samples : 1);
  const auto own = numbers_of(directory, *counts, bytes, strips);
  if (!own) return std::nullopt;
  for (std::size_t strip = 0; strip < own->size(); ++strip) {
    const std::uint64_t needed = strip_bytes(tiff, layout, rows_per_strip, strip);
    if ((*own)[strip] == 0 || (*own)[strip] >= needed) continue;
    return damaged_blocks("strip " + std::to_string(strip) + " ends early: its byte count gives " +
                          std::to_string((*own)[strip]) + " of the " + std::to_string(needed) + " bytes its rows take");
  }
  return std::nullopt;
}

// Whether [begin, end) meets any of `ranges`, which are sorted and do not overlap.
bool meets(const std::vector<ByteRange>& ranges, std::uint64_t begin, std::uint64_t end) {
  const auto after = std::ranges::partition_point(ranges, [&](const ByteRange& range) { return range.end <= begin; });
  return after != ranges.end() && after->begin < end;
}

// The first block whose bytes, as libtiff sizes it, are not all pixel data.
std::optional<Refusal> block_over_other_bytes(TIFF* tiff, const Layout& layout, const Directory& directory,
                                              std::span<const std::uint8_t> bytes) {
  const std::uint64_t file_bytes = bytes.size();
  const std::vector<ByteRange> values = value_ranges(directory, file_bytes);
  const std::vector<ByteRange> own = {directory.place};
  const std::uint32_t blocks = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
    std::uint64_t length = TIFFGetStrileByteCount(tiff, i);
    // Of an uncompressed block libtiff reads no more than its rows take.
    if (layout.compression == COMPRESSION_NONE) {
      length =
          std::min(length, layout.tiled ? TIFFTileSize64(tiff) : strip_bytes(tiff, layout, layout.rows_per_strip, i));
    }
    const std::uint64_t end = offset + std::min(length, UINT64_MAX - offset);
    const char* into = nullptr;
    if (meets(own, offset, end)) {
      into = "into the directory";
    } else if (meets(values, offset, end)) {
      into = "into the values of the directory's tags";
    } else if (end > file_bytes) {
      into = "past the end of the file";
    }
    if (into == nullptr) continue;
    return damaged_blocks("the " + std::to_string(length) + " bytes that libtiff reads for " +
                          (layout.tiled ? "tile " : "strip ") + std::to_string(i) + " run " + into);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Refusal> blocks_over_other_bytes(TIFF* tiff, const Layout& layout, const Directory& directory,
                                               std::span<const std::uint8_t> bytes) {
  if (layout.width == 0 || layout.height == 0) return std::nullopt;
  if (auto refusal = strip_ending_early(tiff, layout, directory, bytes)) return refusal;
  return block_over_other_bytes(tiff, layout, directory, bytes);
}

}  // namespace morvalen::image_codecs::tiff
