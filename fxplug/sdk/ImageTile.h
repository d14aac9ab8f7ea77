#pragma once

#include <cstdint>
#include <memory>

#include "fxplug/sdk/Geometry.h"

namespace morvalen::mtl {
class Device;
class Texture;
}  // namespace morvalen::mtl

namespace morvalen::fxplug::sdk {

// An image the host hands to a render call: a texture on one GPU, shared with the host through
// a surface, and the pixel bounds of the image. The stand-in's surface is the texture itself; a
// tile made without a texture is one the host sent without a surface.
class FxImageTile {
public:
  FxImageTile(std::uint64_t device_registry_id, FxRect image_pixel_bounds, std::shared_ptr<mtl::Texture> texture)
      : device_registry_id_(device_registry_id),
        image_pixel_bounds_(image_pixel_bounds),
        texture_(std::move(texture)) {}

  // The surface that holds the pixels; null when the image has none.
  const void* io_surface() const { return texture_.get(); }
  std::uint64_t device_registry_id() const { return device_registry_id_; }
  const FxRect& image_pixel_bounds() const { return image_pixel_bounds_; }
  // The image's texture on `device`, without a copy; null when the image does not live there.
  std::shared_ptr<mtl::Texture> metal_texture_for_device(const mtl::Device* device) const;

private:
  std::uint64_t device_registry_id_;
  FxRect image_pixel_bounds_;
  std::shared_ptr<mtl::Texture> texture_;
};

}  // namespace morvalen::fxplug::sdk
