#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvalen::test {

// A zlib stream of `bytes` bytes: `first`, then `rest` to the end, compressed in runs as far as
// deflate goes (about 1000 to 1). Hand-built files hold the data of huge images in it: the
// decoder has all it asks for, in a file a thousandth of the image.
std::vector<std::uint8_t> zlib_run(std::size_t bytes, std::uint8_t first, std::uint8_t rest);

// `bytes` as one zlib stream at zlib's compression `level` (its default at -1), and the bytes a
// zlib stream inflates to (throws std::runtime_error where `stream` is not one whole stream):
// hand-built and rewritten files change a chunk's or a strip's data between them.
std::vector<std::uint8_t> zlib_deflated(std::span<const std::uint8_t> bytes, int level = -1);
std::vector<std::uint8_t> zlib_inflated(std::span<const std::uint8_t> stream);

}  // namespace morvalen::test
