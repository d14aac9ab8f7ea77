#pragma once

#include <cstddef>

#include "gpu/TextureDesc.h"

namespace morvalen::test {

// A texture of the size and format, one-dimensional when it is one row high (as the host makes
// its line textures).
inline TextureDesc texture_desc(std::size_t width, std::size_t height, TextureDesc::PixelFormat format) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.pixel_format = format;
  desc.type = height == 1 ? TextureDesc::type_1d : TextureDesc::type_2d;
  return desc;
}

}  // namespace morvalen::test
