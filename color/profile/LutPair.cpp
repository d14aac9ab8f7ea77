#include "color/profile/LutPair.h"

#include <cstring>
#include <span>
#include <vector>

#include "gpu/TextureHolder.h"

namespace morvalen {

std::shared_ptr<TextureHolder> make_lut_pair(const void* command_queue, const TextureHolder& first,
                                             const TextureHolder& second) {
  TextureDesc desc = first.get_desc();
  const TextureDesc other = second.get_desc();
  if (desc.width != other.width || desc.height != other.height || desc.depth != other.depth ||
      desc.channels != other.channels || desc.pixel_format != other.pixel_format || desc.width == 0) {
    return nullptr;
  }
  const std::size_t length = first.get_length();
  std::vector<std::byte> a(length), b(length);
  if (first.get_contents(a.data(), length) || second.get_contents(b.data(), length)) return nullptr;
  const std::size_t texel = length / (desc.width * desc.height * desc.depth);
  std::vector<std::byte> pair(2 * length);
  for (std::size_t i = 0, at = 0; i < length; i += texel, at += 2 * texel) {
    std::memcpy(pair.data() + at, a.data() + i, texel);
    std::memcpy(pair.data() + at + texel, b.data() + i, texel);
  }
  desc.width *= 2;
  desc.label.clear();
  return TextureHolder::Make(command_queue, desc, std::span<const std::byte>(pair));
}

}  // namespace morvalen
