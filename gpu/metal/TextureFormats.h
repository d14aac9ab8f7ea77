#pragma once

#include <optional>

#include "gpu/TextureDesc.h"
#include "mtl/Types.h"

// How the texture descriptions of the GPU layer map onto Metal textures.
namespace morvalen::metal {

// The Metal pixel format a texture of this format is made in.
mtl::PixelFormat metal_pixel_format(TextureDesc::PixelFormat format);
mtl::TextureType metal_texture_type(TextureDesc::Type type);

// The format of a wrapped host texture: every format the system makes textures in, and the
// host formats RGBA8Uint, BGRA8Unorm and BGRA8Unorm_sRGB as rgba8 (their texels are read in
// their own layout). Nothing for any other format.
std::optional<TextureDesc::PixelFormat> wrapped_pixel_format(mtl::PixelFormat format);
std::optional<TextureDesc::Type> wrapped_texture_type(mtl::TextureType type);

}  // namespace morvalen::metal
