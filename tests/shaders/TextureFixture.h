#pragma once

#include <cstddef>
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

// `count` texels whose channels take value(k), value(k + 1), value(k + 2), value(k + 3) for
// k = 4 i + salt: a row of test values that a salt varies.
template <typename Value>
std::vector<float4> texels_from(std::size_t count, std::uint32_t salt, Value value) {
  std::vector<float4> texels(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto k = static_cast<std::uint32_t>(4 * i) + salt;
    texels[i] = {value(k), value(k + 1), value(k + 2), value(k + 3)};
  }
  return texels;
}

}  // namespace morvalen::shaders::test
