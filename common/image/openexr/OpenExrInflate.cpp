/*
 * Inflates the zlib stream into a fixed 64 KiB scratch buffer again and again, keeping only the
 * count of bytes it yields, so a stream that expands enormously never costs more memory than that
 * buffer.
 */
#include "common/image/openexr/OpenExrInflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <new>

namespace morvalen::image_codecs::openexr {

std::optional<std::uint64_t> inflated_size(std::span<const std::uint8_t> compressed, std::uint64_t most) {
  z_stream stream{};
  if (const int started = inflateInit(&stream); started != Z_OK) {
    if (started == Z_MEM_ERROR) throw std::bad_alloc();
    return std::nullopt;
  }
  std::array<Bytef, 1 << 16> scratch;
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), UINT_MAX));
  std::uint64_t total = 0;
  int result = Z_OK;
  // The limit is checked before each pass, so the last pass may overshoot `most` by up to one
  // buffer; the check after the loop refuses that.
  while (result == Z_OK && total <= most) {
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    result = inflate(&stream, Z_NO_FLUSH);
    total += scratch.size() - stream.avail_out;
  }
  inflateEnd(&stream);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (result != Z_STREAM_END || total > most) return std::nullopt;
  return total;
}

}  // namespace morvalen::image_codecs::openexr
