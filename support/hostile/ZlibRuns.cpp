#include "support/hostile/ZlibRuns.h"

#include <zlib.h>

#include <algorithm>

namespace morvalen::test {

std::vector<std::uint8_t> zlib_run(std::size_t bytes, std::uint8_t first, std::uint8_t rest) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE);
  std::vector<std::uint8_t> input(1 << 20, rest), output(1 << 20), compressed;
  input[0] = first;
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
    input[0] = rest;
  }
  deflateEnd(&stream);
  return compressed;
}

}  // namespace morvalen::test
