#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/image/base/ImageInfo.h"

namespace morvalen::image_codecs::openexr {

// What OpenEXR's core library takes time of the square of while it reads a header: it inserts each
// channel of a channel list (of any attribute) into its sorted list by walking that list from the
// start, each attribute into its sorted list by moving it up from the end, and each part of a file
// of several parts into a list it copies whole. Counted here in a single pass over the first
// header's bytes before the library reads them, each value read as far as the library reads it
// (which is not always its declared size); the counts stop where the library would stop reading.
struct HeaderCounts {
  std::uint64_t channels = 0;
  std::uint64_t attributes = 0;
  // A file flagged as of several parts whose first header is not followed by the empty one that
  // ends their list, or whose first header was not read to its end.
  bool several_parts = false;
  // Where the chunk table starts: past the header's closing null byte, and past the empty header in
  // a file flagged as of several parts that holds one. Nothing when the header was not read to its
  // end or the file holds several parts.
  std::optional<std::size_t> chunk_table;
};

HeaderCounts count_header(std::span<const std::uint8_t> bytes);

// The most channels (of all channel lists together) and attributes a header is read with: far
// beyond those of any real image, and few enough that the library reads such a header in a
// fraction of a second.
inline constexpr std::uint64_t most_channels = 8192;
inline constexpr std::uint64_t most_attributes = 8192;

// Whether the version field flags a file of several parts (which may hold one alone: then its
// chunks' leaders name their part too).
bool declares_several_parts(std::span<const std::uint8_t> bytes);
// The refusal of a file that holds several parts (only single-part images are decoded).
Refusal several_parts();

// Refused before the library reads the header: more than one part, or more channels or attributes
// than the limits, naming the count.
std::optional<Refusal> refuse_costly_header(std::span<const std::uint8_t> bytes);

}  // namespace morvalen::image_codecs::openexr
