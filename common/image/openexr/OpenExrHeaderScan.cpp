#include "common/image/openexr/OpenExrHeaderScan.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/image/base/ByteOrder.h"

namespace morvalen::image_codecs::openexr {

namespace {

// The magic number and the version field, whose flag of several parts is the fifth byte's bit 4
// (bit 12 of the little-endian field after the magic number).
constexpr std::size_t header_start = 8;
constexpr std::size_t flags_byte = 5;
constexpr std::uint8_t multi_part_flag = 0x10;
// The longest name of an attribute, its type or a channel, with its null byte.
constexpr std::size_t longest_name = 256;
// A channel's fields after its name: sample type, linearity, x and y sampling.
constexpr std::size_t channel_fields = 16;

// The null-terminated name at `at` of at most `longest_name` bytes, or nothing when the bytes end
// first or it is longer.
std::optional<std::string_view> name_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at >= bytes.size()) return std::nullopt;
  const auto rest = bytes.subspan(at, std::min(longest_name, bytes.size() - at));
  const auto end = std::ranges::find(rest, std::uint8_t{0});
  if (end == rest.end()) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(rest.data()), static_cast<std::size_t>(end - rest.begin()));
}

// Where the core library's reading of a value declared `size` bytes long at `at` ends, as the
// library reads each type (with what it counts on the way): a channel list at its empty name, or
// where its size runs out; a string vector after the string that reaches its size, which may run
// past it; any other value at its size. Nothing where the library stops reading the header.
class ValueReading {
public:
  ValueReading(std::span<const std::uint8_t> bytes, HeaderCounts& counts) : bytes_(bytes), counts_(counts) {}

  std::optional<std::size_t> end(std::string_view type, std::size_t at, std::uint32_t size) {
    if (type == "chlist") return channel_list_end(at, size);
    if (type == "stringvector") return string_vector_end(at, size);
    return at + size;
  }

private:
  std::optional<std::size_t> channel_list_end(std::size_t at, std::uint64_t size) {
    while (size > 0) {
      const auto name = name_at(bytes_, at);
      if (!name || name->size() + 1 > size) return std::nullopt;
      at += name->size() + 1;
      size -= name->size() + 1;
      if (name->empty()) break;
      if (size < channel_fields) return std::nullopt;
      at += channel_fields;
      size -= channel_fields;
      ++counts_.channels;
    }
    return at;
  }

  std::optional<std::size_t> string_vector_end(std::size_t at, std::uint64_t size) {
    for (std::uint64_t read = 0; read < size;) {
      if (at + 4 > bytes_.size()) return std::nullopt;
      const std::uint32_t length = load_little_endian<std::uint32_t>(bytes_.data() + at);
      if (length > bytes_.size() - at - 4) return std::nullopt;
      at += 4 + length;
      read += 4 + std::uint64_t{length};
    }
    return at;
  }

  std::span<const std::uint8_t> bytes_;
  HeaderCounts& counts_;
};

}  // namespace

HeaderCounts count_header(std::span<const std::uint8_t> bytes) {
  HeaderCounts counts;
  const bool flagged = declares_several_parts(bytes);
  // Until the first header is read to its end, a flagged file may hold any number of parts.
  counts.several_parts = flagged;
  ValueReading values(bytes, counts);
  for (std::size_t at = header_start;;) {
    const auto name = name_at(bytes, at);
    if (!name) return counts;
    if (name->empty()) {
      const std::size_t end = at + 1;
      // The core library reads headers until an empty one, a single null byte (a file that ends
      // first it refuses as cut short).
      counts.several_parts = flagged && end < bytes.size() && bytes[end] != 0;
      if (!counts.several_parts) counts.chunk_table = flagged ? end + 1 : end;
      return counts;
    }
    const auto type = name_at(bytes, at + name->size() + 1);
    if (!type) return counts;
    const std::size_t size_at = at + name->size() + 1 + type->size() + 1;
    if (size_at + 4 > bytes.size()) return counts;
    const std::size_t value_at = size_at + 4;
    const std::uint32_t size = load_little_endian<std::uint32_t>(bytes.data() + size_at);
    if (size > bytes.size() - value_at) return counts;
    ++counts.attributes;
    const auto end = values.end(*type, value_at, size);
    if (!end) return counts;
    at = *end;
  }
}

bool declares_several_parts(std::span<const std::uint8_t> bytes) {
  return bytes.size() > flags_byte && (bytes[flags_byte] & multi_part_flag) != 0;
}

Refusal several_parts() { return "the OpenEXR image has several parts; only single-part images are decoded"; }

std::optional<Refusal> refuse_costly_header(std::span<const std::uint8_t> bytes) {
  const HeaderCounts counts = count_header(bytes);
  if (counts.several_parts) return several_parts();
  if (counts.channels > most_channels) {
    return "the OpenEXR header lists " + std::to_string(counts.channels) + " channels, more than the " +
           std::to_string(most_channels) + " an image is read with";
  }
  if (counts.attributes > most_attributes) {
    return "the OpenEXR header holds " + std::to_string(counts.attributes) + " attributes, more than the " +
           std::to_string(most_attributes) + " an image is read with";
  }
  return std::nullopt;
}

}  // namespace morvalen::image_codecs::openexr
