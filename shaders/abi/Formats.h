#pragma once

#include <cstddef>
#include <cstdint>

// The texture formats, types and usage bits that a compute function receives with a bound
// texture, with the numbers the GPU platform gives them. The shader library owns these numbers;
// the GPU object model (mtl/) takes them from here.
namespace morvalen::shaders {

enum class PixelFormat : std::uint32_t {
  invalid = 0,
  rgba8_unorm = 70,
  rgba8_unorm_srgb = 71,
  rgba8_uint = 73,
  bgra8_unorm = 80,
  bgra8_unorm_srgb = 81,
  rgba16_uint = 113,
  rgba16_float = 115,
  rgba32_uint = 123,
  rgba32_float = 125,
};

// Bytes of one texel; 0 for a format this model does not hold.
constexpr std::size_t bytes_per_texel(PixelFormat format) {
  switch (format) {
    case PixelFormat::rgba8_unorm:
    case PixelFormat::rgba8_unorm_srgb:
    case PixelFormat::rgba8_uint:
    case PixelFormat::bgra8_unorm:
    case PixelFormat::bgra8_unorm_srgb:
      return 4;
    case PixelFormat::rgba16_uint:
    case PixelFormat::rgba16_float:
      return 8;
    case PixelFormat::rgba32_uint:
    case PixelFormat::rgba32_float:
      return 16;
    case PixelFormat::invalid:
      break;
  }
  return 0;
}

enum class TextureType : std::uint32_t {
  type_1d = 0,
  type_2d = 2,
  type_2d_array = 3,
  type_3d = 7,
};

// Texture usage bits.
namespace usage {
inline constexpr std::uint32_t unknown = 0;
inline constexpr std::uint32_t shader_read = 1;
inline constexpr std::uint32_t shader_write = 2;
inline constexpr std::uint32_t render_target = 4;
}  // namespace usage

}  // namespace morvalen::shaders
