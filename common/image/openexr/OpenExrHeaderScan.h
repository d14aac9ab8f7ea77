#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/image/base/ImageInfo.h"

namespace morvalen::image_codecs::openexr {

// What OpenEXR's core library takes time of the square of while it reads a header: it inserts each
// channel of a channel list (of any attribute) into its sorted list by walking that list from the
// start, each attribute into its sorted list by moving it up from the end, and each part of a file
// of several parts into a list it copies whole. Counted here in a single pass over the header's
// bytes before the library reads them, each value read as far as the library reads it (which is
// not always its declared size); the counts stop where the library would stop reading.
struct HeaderCounts {
  std::uint64_t channels = 0;
  std::uint64_t attributes = 0;
  bool several_parts = false;
};

HeaderCounts count_header(std::span<const std::uint8_t> bytes);

// The most channels (of all channel lists together) and attributes a header is read with: far
// beyond those of any real image, and few enough that the library reads such a header in a
// fraction of a second.
inline constexpr std::uint64_t most_channels = 8192;
inline constexpr std::uint64_t most_attributes = 8192;

// Whether the version field flags a file of several parts, and the refusal of one (only single-part
// images are decoded).
bool declares_several_parts(std::span<const std::uint8_t> bytes);
Refusal several_parts();

// Refused before the library reads the header: several parts, or more channels or attributes than
// the limits, naming the count.
std::optional<Refusal> refuse_costly_header(std::span<const std::uint8_t> bytes);

}  // namespace morvalen::image_codecs::openexr
