#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace morvalen::image_codecs {

// Bytes in memory and the position a library's input callbacks read them from (libpng's, which
// reads front to back, and libtiff's, which also seeks).
struct ByteSource {
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;

  // Copies up to `count` bytes from the position into `destination` and moves past them: the
  // number copied, fewer at the end of the bytes and none from a position beyond them.
  std::size_t take(void* destination, std::size_t count) {
    if (position >= bytes.size()) return 0;
    const auto copied = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - position));
    std::memcpy(destination, bytes.data() + position, copied);
    position += copied;
    return copied;
  }
};

}  // namespace morvalen::image_codecs
