#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shaders/abi/Formats.h"
#include "shaders/runtime/Half.h"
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

// An n³ 3D LUT in `format` whose nodes no interpolation reproduces by chance, over `bytes`.
inline Texture lut3d_texture(std::vector<std::byte>& bytes, PixelFormat format, std::uint32_t n, float gain) {
  const std::size_t texel = bytes_per_texel(format), row = n * texel, image = n * row;
  bytes.assign(n * image, std::byte{0});
  for (std::uint32_t z = 0; z < n; ++z) {
    for (std::uint32_t y = 0; y < n; ++y) {
      for (std::uint32_t x = 0; x < n; ++x) {
        const float node[4] = {gain * std::sin(0.7f * x + 0.3f * z), gain * (0.1f * y * y - 0.05f * x),
                               gain * (std::cos(0.2f * x * z) + y), 1.0f};
        std::byte* at = bytes.data() + z * image + y * row + x * texel;
        for (int c = 0; c < 4; ++c) {
          if (format == PixelFormat::rgba16_float) {
            const std::uint16_t h = float_to_half(node[c]);
            std::memcpy(at + 2 * c, &h, 2);
          } else {
            std::memcpy(at + 4 * c, &node[c], 4);
          }
        }
      }
    }
  }
  return Texture(TextureArgument{bytes.data(), static_cast<std::uint32_t>(format),
                                 static_cast<std::uint32_t>(TextureType::type_3d), usage::shader_read, n, n, n, row,
                                 image});
}

// The two LUTs node by node in one texture of twice the width, as the film profile binds them.
inline Texture lut3d_pair(std::vector<std::byte>& bytes, const Texture& first, const Texture& second) {
  const std::size_t texel = first.bytes_per_texel();
  bytes.clear();
  for (std::uint32_t z = 0; z < first.depth(); ++z) {
    for (std::uint32_t y = 0; y < first.height(); ++y) {
      for (std::uint32_t x = 0; x < first.width(); ++x) {
        bytes.insert(bytes.end(), first.texel(x, y, z), first.texel(x, y, z) + texel);
        bytes.insert(bytes.end(), second.texel(x, y, z), second.texel(x, y, z) + texel);
      }
    }
  }
  const std::size_t row = 2 * first.width() * texel;
  return Texture(TextureArgument{bytes.data(), static_cast<std::uint32_t>(first.format()),
                                 static_cast<std::uint32_t>(TextureType::type_3d), usage::shader_read,
                                 2 * first.width(), first.height(), first.depth(), row, row * first.height()});
}

}  // namespace morvalen::shaders::test
