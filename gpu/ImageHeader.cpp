#include "gpu/ImageHeader.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace morvalen::impl {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool holds_at(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> expected) {
  return at <= bytes.size() && bytes.size() - at >= expected.size() &&
         std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Unsigned integers of `size` bytes at `at`, big- or little-endian; nothing past the end.
std::optional<std::uint32_t> read_uint(Bytes bytes, std::size_t at, std::size_t size, bool big_endian) {
  if (at > bytes.size() || bytes.size() - at < size) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t byte = big_endian ? i : size - 1 - i;
    value = value << 8 | bytes[at + byte];
  }
  return value;
}

std::optional<ImageHeader> sized(ImageFormat format, std::optional<std::uint32_t> width,
                                 std::optional<std::uint32_t> height) {
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
  return ImageHeader{format, *width, *height, 0};
}

// The signature, then the IHDR chunk: length, type, width and height as 32-bit big-endian.
std::optional<ImageHeader> png(Bytes bytes) {
  if (!holds_at(bytes, 12, {'I', 'H', 'D', 'R'})) return std::nullopt;
  return sized(ImageFormat::png, read_uint(bytes, 16, 4, true), read_uint(bytes, 20, 4, true));
}

// Marker segments after the start of image, up to the first start of frame (SOF0 to SOF15 but
// DHT, JPG and DAC), which holds precision, height and width.
std::optional<ImageHeader> jpeg(Bytes bytes) {
  std::size_t at = 2;
  while (at < bytes.size()) {
    if (bytes[at] != 0xFF) return std::nullopt;
    while (at < bytes.size() && bytes[at] == 0xFF) ++at;  // fill bytes
    if (at >= bytes.size()) return std::nullopt;
    const std::uint8_t marker = bytes[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // segments without a length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // image data before any frame
    const auto length = read_uint(bytes, at, 2, true);
    if (!length || *length < 2) return std::nullopt;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      auto header = sized(ImageFormat::jpeg, read_uint(bytes, at + 5, 2, true), read_uint(bytes, at + 3, 2, true));
      if (header) header->frame_marker = marker;
      return header;
    }
    at += *length;
  }
  return std::nullopt;
}

// The first image file directory: 12-byte entries of tag, type, count and value; the width (tag
// 256) and the length (tag 257) are SHORT or LONG values held in the entry itself.
std::optional<ImageHeader> tiff(Bytes bytes) {
  const bool big_endian = bytes[0] == 'M';
  const auto directory = read_uint(bytes, 4, 4, big_endian);
  if (!directory) return std::nullopt;
  const auto entries = read_uint(bytes, *directory, 2, big_endian);
  if (!entries) return std::nullopt;
  std::optional<std::uint32_t> width, height;
  for (std::size_t entry = 0; entry < *entries; ++entry) {
    const std::size_t at = *directory + 2 + 12 * entry;
    const auto tag = read_uint(bytes, at, 2, big_endian);
    const auto type = read_uint(bytes, at + 2, 2, big_endian);
    if (!tag || !type) return std::nullopt;
    if (*tag != 256 && *tag != 257) continue;
    constexpr std::uint32_t short_type = 3, long_type = 4;
    if (*type != short_type && *type != long_type) return std::nullopt;
    const auto value = read_uint(bytes, at + 8, *type == short_type ? 2 : 4, big_endian);
    (*tag == 256 ? width : height) = value;
  }
  return sized(ImageFormat::tiff, width, height);
}

// After the magic number and the version field, attributes of name, type name (both ending in
// a zero byte), a 32-bit size and the value, up to an empty name; "dataWindow" is a box2i of
// four 32-bit integers: x min, y min, x max, y max. The whole attribute list is read: where a
// header holds the attribute twice, the last one is the size the decoder takes.
std::optional<ImageHeader> openexr(Bytes bytes) {
  const auto version = read_uint(bytes, 4, 4, false);
  constexpr std::uint32_t multi_part = 0x1000;
  if (!version || (*version & multi_part)) return std::nullopt;
  const auto text_at = [&](std::size_t at) -> std::optional<std::string_view> {
    const auto* first = bytes.data() + std::min(at, bytes.size());
    const auto* end = std::find(first, bytes.data() + bytes.size(), std::uint8_t{0});
    if (end == bytes.data() + bytes.size()) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(first), static_cast<std::size_t>(end - first));
  };
  std::optional<ImageHeader> window;
  std::size_t at = 8;
  for (;;) {
    const auto name = text_at(at);
    if (!name) return std::nullopt;
    if (name->empty()) return window;
    const auto type = text_at(at + name->size() + 1);
    if (!type) return std::nullopt;
    const std::size_t size_at = at + name->size() + type->size() + 2;
    const auto size = read_uint(bytes, size_at, 4, false);
    if (!size) return std::nullopt;
    const std::size_t value_at = size_at + 4;
    if (*name == "dataWindow" && *type == "box2i" && *size == 16) {
      std::array<std::int64_t, 4> box{};
      for (std::size_t i = 0; i < box.size(); ++i) {
        const auto field = read_uint(bytes, value_at + 4 * i, 4, false);
        if (!field) return std::nullopt;
        box[i] = static_cast<std::int32_t>(*field);
      }
      const std::int64_t width = box[2] - box[0] + 1, height = box[3] - box[1] + 1;
      if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX) return std::nullopt;
      window = sized(ImageFormat::openexr, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    }
    at = value_at + *size;
  }
}

}  // namespace

std::optional<ImageHeader> read_image_header(Bytes bytes) {
  if (holds_at(bytes, 0, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return png(bytes);
  if (holds_at(bytes, 0, {0xFF, 0xD8, 0xFF})) return jpeg(bytes);
  if (holds_at(bytes, 0, {'I', 'I', 42, 0}) || holds_at(bytes, 0, {'M', 'M', 0, 42})) return tiff(bytes);
  if (holds_at(bytes, 0, {0x76, 0x2F, 0x31, 0x01})) return openexr(bytes);
  return std::nullopt;
}

}  // namespace morvalen::impl
