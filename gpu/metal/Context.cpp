/*
 * Derives device facts from a command queue handle: its device, whether memory is unified, and the
 * texture size limits per texture type, with fallback answers when there is no queue or device.
 */
#include "gpu/metal/Context.h"

#include "gpu/metal/Handles.h"

namespace morvalen::metal {

mtl::Device* Context::get_device() const { return command_queue_ ? queue_of(command_queue_)->device() : nullptr; }

bool Context::has_unified_memory() const {
  const mtl::Device* device = get_device();
  return device && device->has_unified_memory();
}

TextureInfo Context::get_texture_info(TextureDesc::Type type) const {
  const auto limits = [](std::size_t limit) { return TextureInfo{limit, limit, limit}; };
  const mtl::Device* device = get_device();
  // A missing device, or one that cannot answer family queries, gets max_texture_side for every
  // type.
  if (!device || !device->answers_supports_family()) return limits(max_texture_side);
  // Any type other than 1D or 2D, such as 3D, is capped at 2048 before families are checked.
  if (type != TextureDesc::type_1d && type != TextureDesc::type_2d) return limits(2048);
  for (const mtl::GPUFamily family :
       {mtl::GPUFamily::apple3, mtl::GPUFamily::apple4, mtl::GPUFamily::apple5, mtl::GPUFamily::mac2}) {
    if (device->supports_family(family)) return limits(max_texture_side);
  }
  if (device->supports_family(mtl::GPUFamily::mac_catalyst2)) return limits(max_texture_side);
  return limits(8192);
}

}  // namespace morvalen::metal
