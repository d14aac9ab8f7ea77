#include "common/image/png/PngWorkingMemory.h"

#include "common/image/base/ByteOrder.h"

namespace morvalen::image_codecs::png {

namespace {

// libpng's structures (about 4 KB), zlib's inflate state and 32 KB window, the 8 KB buffer that
// compressed data is read into, two palettes of 256 entries and their alpha, with room to spare.
constexpr std::uint64_t library_state = 128 << 10;
// A row of libpng's holds the widest pixel its transforms make, 8 bytes of 16-bit RGBA, for a
// width rounded up to 8 pixels, with 48 bytes of its own.
constexpr std::uint64_t widest_pixel_bytes = 8;
constexpr std::uint64_t row_spare = 64;
constexpr std::uint64_t rows_held = 2;  // the current row and the one before it

}  // namespace

std::uint64_t library_bytes(std::uint64_t width) {
  const std::uint64_t row = widest_pixel_bytes * rounded_up(width, 8) + row_spare;
  return library_state + rows_held * row;
}

std::uint64_t row_pointer_bytes(std::uint64_t height) { return height * sizeof(unsigned char*); }

std::uint64_t working_bytes(std::uint64_t width, std::uint64_t height) {
  return library_bytes(width) + row_pointer_bytes(height);
}

}  // namespace morvalen::image_codecs::png
