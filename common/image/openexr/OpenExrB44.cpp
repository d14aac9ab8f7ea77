/*
 * Sums the bytes each channel's samples take in the chunk, in channel-list order, reading only the
 * size byte of each B44 block, and refuses the chunk when the data ends inside a channel or holds
 * bytes that no channel uses.
 */
#include "common/image/openexr/OpenExrB44.h"

#include <string>

namespace morvalen::image_codecs::openexr {

namespace {

// A block of 4×4 half samples: 14 bytes, or 3 when its third byte's upper six bits (the shift of
// its differences) are 13 or more, which marks the block flat.
constexpr std::uint64_t block_bytes = 14, flat_block_bytes = 3;
// A byte is at least 52 exactly when its upper six bits (byte >> 2) are at least 13.
constexpr std::uint8_t flat_shift = 13 << 2;

}  // namespace

std::optional<Refusal> check_b44_data(const Layout& layout, std::span<const std::uint8_t> data, std::int64_t first,
                                      int width, int height) {
  std::uint64_t used = 0;
  const auto too_short = [&] {
    return damaged(ImageFormat::openexr, "OpenEXR",
                   "a chunk's B44 data of " + std::to_string(data.size()) + " bytes ends inside its blocks");
  };
  for (const ChannelLayout& channel : layout.channels) {
    const auto lines = static_cast<std::uint64_t>(channel.lines_sampled(first, height));
    if (channel.type != EXR_PIXEL_HALF) {
      used += channel.line_bytes(width) * lines;
      if (used > data.size()) return too_short();
      continue;
    }
    const std::uint64_t columns = static_cast<std::uint64_t>(width / channel.x_sampling);
    // Edge blocks count whole: 10 columns and 5 lines give 3 × 2 = 6 blocks.
    const std::uint64_t blocks = (columns + 3) / 4 * ((lines + 3) / 4);
    for (std::uint64_t block = 0; block < blocks; ++block) {
      // Three bytes must remain before data[used + 2] is read; used never exceeds data.size(), so
      // the subtraction cannot wrap.
      if (data.size() - used < flat_block_bytes) return too_short();
      used += data[used + 2] >= flat_shift ? flat_block_bytes : block_bytes;
      if (used > data.size()) return too_short();
    }
  }
  if (used != data.size()) {
    return damaged(ImageFormat::openexr, "OpenEXR",
                   "a chunk's B44 data holds " + std::to_string(data.size()) + " bytes, of which its blocks take " +
                       std::to_string(used));
  }
  return std::nullopt;
}

}  // namespace morvalen::image_codecs::openexr
