#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace morvalen::image_codecs::openexr {

// How many bytes the zlib stream `compressed` inflates to; nothing when it is not one whole stream
// or inflates to more than `most`. Throws std::bad_alloc when zlib gets no memory for its state:
// that says nothing about the stream.
std::optional<std::uint64_t> inflated_size(std::span<const std::uint8_t> compressed, std::uint64_t most);

}  // namespace morvalen::image_codecs::openexr
