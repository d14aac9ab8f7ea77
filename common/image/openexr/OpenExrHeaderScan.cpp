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

// The channels of a channel list's value: names with their fields, up to an empty name.
std::uint64_t count_channels(std::span<const std::uint8_t> list) {
  std::uint64_t channels = 0;
  for (std::size_t at = 0;;) {
    const auto name = name_at(list, at);
    if (!name || name->empty() || list.size() - at - name->size() - 1 < channel_fields) return channels;
    ++channels;
    at += name->size() + 1 + channel_fields;
  }
}

}  // namespace

HeaderCounts count_header(std::span<const std::uint8_t> bytes) {
  HeaderCounts counts;
  counts.several_parts = declares_several_parts(bytes);
  for (std::size_t at = header_start;;) {
    const auto name = name_at(bytes, at);
    if (!name || name->empty()) return counts;
    const auto type = name_at(bytes, at + name->size() + 1);
    if (!type) return counts;
    const std::size_t size_at = at + name->size() + 1 + type->size() + 1;
    if (size_at + 4 > bytes.size()) return counts;
    const std::size_t value_at = size_at + 4;
    const std::uint32_t size = load_little_endian<std::uint32_t>(bytes.data() + size_at);
    if (size > bytes.size() - value_at) return counts;
    ++counts.attributes;
    if (*type == "chlist") counts.channels += count_channels(bytes.subspan(value_at, size));
    at = value_at + size;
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
