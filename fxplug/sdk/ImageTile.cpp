/*
 * Gives out a tile's texture only for the device that owns it.
 */
#include "fxplug/sdk/ImageTile.h"

#include "mtl/Device.h"
#include "mtl/Texture.h"

namespace morvalen::fxplug::sdk {

std::shared_ptr<mtl::Texture> FxImageTile::metal_texture_for_device(const mtl::Device* device) const {
  // A null device, a tile without a texture and a texture on another device all give null.
  if (device == nullptr || !texture_ || texture_->device() != device) return nullptr;
  return texture_;
}

}  // namespace morvalen::fxplug::sdk
