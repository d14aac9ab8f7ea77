/*
 * Maps texture pixel formats and types between the GPU layer's TextureDesc and Metal. The forward
 * maps always give a value, falling back to invalid or 2D; the reverse maps, for wrapped Metal
 * textures, give no value for a Metal kind the layer cannot name.
 */
#include "gpu/metal/TextureFormats.h"

namespace morvalen::metal {

mtl::PixelFormat metal_pixel_format(TextureDesc::PixelFormat format) {
  switch (format) {
    case TextureDesc::rgba16float:
      return mtl::PixelFormat::rgba16_float;
    case TextureDesc::rgba32float:
      return mtl::PixelFormat::rgba32_float;
    case TextureDesc::rgba8:
      return mtl::PixelFormat::rgba8_unorm;
    case TextureDesc::rgba16uint:
      return mtl::PixelFormat::rgba16_uint;
    case TextureDesc::rgba32uint:
      return mtl::PixelFormat::rgba32_uint;
  }
  // Reached only by a value outside the listed enumerators.
  return mtl::PixelFormat::invalid;
}

mtl::TextureType metal_texture_type(TextureDesc::Type type) {
  switch (type) {
    case TextureDesc::type_1d:
      return mtl::TextureType::type_1d;
    case TextureDesc::type_2d:
      return mtl::TextureType::type_2d;
    case TextureDesc::type_3d:
      return mtl::TextureType::type_3d;
  }
  return mtl::TextureType::type_2d;
}

std::optional<TextureDesc::PixelFormat> wrapped_pixel_format(mtl::PixelFormat format) {
  switch (format) {
    case mtl::PixelFormat::rgba16_float:
      return TextureDesc::rgba16float;
    case mtl::PixelFormat::rgba32_float:
      return TextureDesc::rgba32float;
    case mtl::PixelFormat::rgba8_unorm:
    // Several Metal formats fold into rgba8, so a round trip is not the identity: bgra8_unorm
    // comes back as rgba8, which maps forward to rgba8_unorm.
    case mtl::PixelFormat::rgba8_uint:
    case mtl::PixelFormat::bgra8_unorm:
    case mtl::PixelFormat::bgra8_unorm_srgb:
      return TextureDesc::rgba8;
    case mtl::PixelFormat::rgba16_uint:
      return TextureDesc::rgba16uint;
    case mtl::PixelFormat::rgba32_uint:
      return TextureDesc::rgba32uint;
    // The sRGB rgba8 form has no counterpart here, unlike the sRGB bgra8 form above.
    case mtl::PixelFormat::rgba8_unorm_srgb:
    case mtl::PixelFormat::invalid:
      break;
  }
  return std::nullopt;
}

std::optional<TextureDesc::Type> wrapped_texture_type(mtl::TextureType type) {
  switch (type) {
    case mtl::TextureType::type_1d:
      return TextureDesc::type_1d;
    case mtl::TextureType::type_2d:
      return TextureDesc::type_2d;
    case mtl::TextureType::type_3d:
      return TextureDesc::type_3d;
    // Array textures have no TextureDesc type, so they give no value.
    case mtl::TextureType::type_2d_array:
      break;
  }
  return std::nullopt;
}

}  // namespace morvalen::metal
