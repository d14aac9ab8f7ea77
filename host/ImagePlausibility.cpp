#include "host/ImagePlausibility.h"

#include <algorithm>
#include <array>

namespace morvalen::host {

namespace {

// Deflate codes a run of 258 repeated bytes in no fewer than two bits: no zlib stream expands
// to more than 1032 times its length.
constexpr std::uint64_t deflate_max_ratio = 1032;

// How far from the end the end marker is looked for: some writers put a few bytes after it.
constexpr std::size_t end_marker_window = 4096;

bool ends_with_marker(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> marker) {
  const auto tail = bytes.subspan(bytes.size() - std::min(bytes.size(), end_marker_window));
  return std::ranges::search(tail, marker).begin() != tail.end();
}

std::string too_short(std::uint64_t least, std::size_t held) {
  return "a frame of that size takes at least " + std::to_string(least) + " bytes, the file holds " +
         std::to_string(held);
}

// The filtered rows a PNG's zlib stream expands to, from the channels and bit depth of its header.
std::optional<std::string> png_damage(const image_codecs::ImageInfo& info, std::span<const std::uint8_t> bytes) {
  const std::uint64_t row_bytes = 1 + (std::uint64_t{info.width} * info.channels * info.bits + 7) / 8;
  const std::uint64_t least = info.height * row_bytes / deflate_max_ratio;
  if (bytes.size() < least) return too_short(least, bytes.size());
  constexpr std::array<std::uint8_t, 4> end{'I', 'E', 'N', 'D'};
  if (!ends_with_marker(bytes, end)) return "the file ends before its IEND chunk";
  return std::nullopt;
}

// Every 8×8 block of the first component carries at least one bit of Huffman code (its DC
// difference); arithmetic coding bounds nothing.
std::optional<std::string> jpeg_damage(const image_codecs::ImageInfo& info, std::span<const std::uint8_t> bytes) {
  if (!info.arithmetic) {
    const std::uint64_t blocks = ((std::uint64_t{info.width} + 7) / 8) * ((std::uint64_t{info.height} + 7) / 8);
    const std::uint64_t least = blocks / 8;
    if (bytes.size() < least) return too_short(least, bytes.size());
  }
  constexpr std::array<std::uint8_t, 2> end{0xFF, 0xD9};
  if (!ends_with_marker(bytes, end)) return "the file ends before its end-of-image marker";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find_damage(const image_codecs::ImageInfo& info, std::span<const std::uint8_t> bytes) {
  switch (info.format) {
    case image_codecs::ImageFormat::png:
      return png_damage(info, bytes);
    case image_codecs::ImageFormat::jpeg:
      return jpeg_damage(info, bytes);
    case image_codecs::ImageFormat::tiff:
    case image_codecs::ImageFormat::openexr:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace morvalen::host
