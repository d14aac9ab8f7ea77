/*
 * Interleaves two equally shaped half or float LUT textures texel by texel into a new texture of
 * double width. Both are read back as 64-bit words, and the merged buffer is uploaded with an
 * empty label.
 */
#include "color/profile/LutPair.h"

#include <cstdint>
#include <span>
#include <vector>

#include "gpu/TextureHolder.h"

namespace morvalen {

std::shared_ptr<TextureHolder> make_lut_pair(const void* command_queue, const TextureHolder& first,
                                             const TextureHolder& second) {
  TextureDesc desc = first.get_desc();
  const TextureDesc other = second.get_desc();
  if (desc.width != other.width || desc.height != other.height || desc.depth != other.depth ||
      desc.channels != other.channels || desc.pixel_format != other.pixel_format || desc.width == 0 ||
      (desc.pixel_format != TextureDesc::rgba16float && desc.pixel_format != TextureDesc::rgba32float)) {
    return nullptr;
  }
  // Texels of half or float channels: whole 64-bit words, copied word by word.
  const std::size_t length = first.get_length();
  // Words per texel: an rgba16float texel is 8 bytes, one word; an rgba32float texel is 16 bytes,
  // two words.
  const std::size_t texel = length / (desc.width * desc.height * desc.depth) / sizeof(std::uint64_t);
  std::vector<std::uint64_t> a(length / sizeof(std::uint64_t)), b(a.size());
  if (first.get_contents(a.data(), length) || second.get_contents(b.data(), length)) return nullptr;
  std::vector<std::uint64_t> pair(2 * a.size());
  // Each step writes texel i of first, then texel i of second, so the output advances twice as
  // fast as the inputs.
  for (std::size_t i = 0, at = 0; i < a.size(); i += texel, at += 2 * texel) {
    for (std::size_t w = 0; w < texel; ++w) pair[at + w] = a[i + w], pair[at + texel + w] = b[i + w];
  }
  desc.width *= 2;
  desc.label.clear();
  return TextureHolder::Make(command_queue, desc, std::as_bytes(std::span<const std::uint64_t>(pair)));
}

}  // namespace morvalen
