#pragma once

#include <cstdint>
#include <vector>

#include "shaders/abi/Formats.h"
#include "shaders/runtime/Texture.h"

namespace morvalen::shaders::test {

// An rgba32float texture in host memory, for exercising the helpers without a device.
struct HostTexture {
  HostTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth, TextureType type = TextureType::type_2d)
      : texels(std::size_t{width} * height * depth),
        argument{reinterpret_cast<std::byte*>(texels.data()),
                 static_cast<std::uint32_t>(PixelFormat::rgba32_float),
                 static_cast<std::uint32_t>(type),
                 usage::shader_read | usage::shader_write,
                 width,
                 height,
                 depth,
                 width * sizeof(float4),
                 std::size_t{width} * height * sizeof(float4)} {}

  Texture view() const { return Texture(argument); }
  float4& at(std::size_t x, std::size_t y = 0, std::size_t z = 0) {
    return texels[(z * argument.height + y) * argument.width + x];
  }

  std::vector<float4> texels;
  TextureArgument argument;
};

}  // namespace morvalen::shaders::test
