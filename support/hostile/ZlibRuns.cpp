/*
 * Builds and reads zlib streams for hand-built test files. zlib_run deflates a long run of one
 * byte value in 1 MiB slices, zlib_deflated compresses a buffer in one call, and zlib_inflated
 * expands a whole stream back. No state is shared: each function sets up and ends its own zlib
 * stream.
 */
#include "support/hostile/ZlibRuns.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace morvalen::test {

std::vector<std::uint8_t> zlib_run(std::size_t bytes, std::uint8_t first, std::uint8_t rest) {
  z_stream stream{};
  // Z_RLE limits matches to repeats of the previous byte, which is how a buffer of one repeated
  // value compresses best.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE);
  std::vector<std::uint8_t> input(1 << 20, rest), output(1 << 20), compressed;
  input[0] = first;
  // Each pass feeds up to 1 MiB and the last pass finishes the stream; for zero bytes the loop
  // never runs and an empty vector is returned.
  for (std::size_t left = bytes; left > 0;) {
    const std::size_t count = std::min(left, input.size());
    left -= count;
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(count);
    do {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      deflate(&stream, left > 0 ? Z_NO_FLUSH : Z_FINISH);
      compressed.insert(compressed.end(), output.data(), output.data() + (output.size() - stream.avail_out));
    } while (stream.avail_in > 0 || (left == 0 && stream.avail_out == 0));
    // Only the first slice starts with `first`.
    input[0] = rest;
  }
  deflateEnd(&stream);
  return compressed;
}

std::vector<std::uint8_t> zlib_deflated(std::span<const std::uint8_t> bytes, int level) {
  std::vector<std::uint8_t> compressed(compressBound(static_cast<uLong>(bytes.size())));
  uLongf length = compressed.size();
  if (compress2(compressed.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), level) != Z_OK) {
    throw std::runtime_error("zlib failed");
  }
  compressed.resize(length);
  return compressed;
}

std::vector<std::uint8_t> zlib_inflated(std::span<const std::uint8_t> stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("zlib could not start");
  z.next_in = const_cast<std::uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  constexpr std::size_t step = 1 << 16;
  std::vector<std::uint8_t> bytes;
  int state = Z_OK;
  // Output grows by 64 KiB per pass and is trimmed to what inflate wrote; any result other than
  // Z_OK ends the loop.
  while (state == Z_OK) {
    bytes.resize(bytes.size() + step);
    z.next_out = bytes.data() + bytes.size() - step;
    z.avail_out = static_cast<uInt>(step);
    state = inflate(&z, Z_NO_FLUSH);
    bytes.resize(bytes.size() - z.avail_out);
  }
  inflateEnd(&z);
  if (state != Z_STREAM_END) throw std::runtime_error("the data is not one whole zlib stream");
  return bytes;
}

}  // namespace morvalen::test
