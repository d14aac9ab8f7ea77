/*
 * Builds textures from a description, hashes descriptions into one decimal-weighted number and
 * compares them field by field with the label left out, and gives the byte size of one channel of
 * each pixel format.
 */
#include "gpu/TextureDesc.h"

#include "gpu/TextureHolder.h"

namespace morvalen {

std::shared_ptr<TextureHolder> TextureDesc::make(const void* command_queue, const float* data) const {
  return TextureHolder::Make(command_queue, *this, data, false);
}

std::size_t TextureDesc::get_hash() const {
  const std::uint64_t flags_term = static_cast<std::uint32_t>(mem_flags) * 10u;
  // With depth 1, width 640, height 480, type_2d (1), rgba32float (1) and 4 channels, the terms
  // other than mem_flags sum to 10 000 000 000 + 6 400 000 000 + 4 800 000 + 1000 + 100 + 4 = 16
  // 404 801 104.
  return static_cast<std::uint64_t>(depth) * 10000000000ull + static_cast<std::uint64_t>(width) * 10000000ull +
         static_cast<std::uint64_t>(height) * 10000ull + static_cast<std::uint64_t>(type) * 1000ull +
         static_cast<std::uint64_t>(pixel_format) * 100ull + flags_term + channels;
}

bool operator==(const TextureDesc& a, const TextureDesc& b) {
  return a.width == b.width && a.height == b.height && a.depth == b.depth && a.channels == b.channels &&
         a.pixel_format == b.pixel_format && a.type == b.type && a.mem_flags == b.mem_flags;
}

std::size_t bytes_per_channel(TextureDesc::PixelFormat format) {
  switch (format) {
    case TextureDesc::rgba16float:
      return 2;
    case TextureDesc::rgba32float:
      return 4;
    case TextureDesc::rgba8:
      return 1;
    case TextureDesc::rgba16uint:
      return 2;
    case TextureDesc::rgba32uint:
      return 4;
  }
  // Reached only for a value outside the five enumerators.
  return 0;
}

}  // namespace morvalen
