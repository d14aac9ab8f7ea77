#pragma once

#include <cstddef>
#include <cstdint>

// Enumerations and small records of the GPU object model, with the numbers the platform gives
// them (pixel formats, texture types, storage modes, usage bits, GPU families).
namespace morvalen::mtl {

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

enum class StorageMode : std::uint32_t {
  shared = 0,
  managed = 1,
  private_ = 2,
};

enum class CPUCacheMode : std::uint32_t {
  default_cache = 0,
};

// Texture usage bits.
namespace usage {
inline constexpr std::uint32_t unknown = 0;
inline constexpr std::uint32_t shader_read = 1;
inline constexpr std::uint32_t shader_write = 2;
inline constexpr std::uint32_t render_target = 4;
}  // namespace usage

// Resource options: the storage mode in bits 4 and 5, the CPU cache mode in the low bits.
namespace resource_options {
inline constexpr std::uint32_t storage_mode_shift = 4;
inline constexpr std::uint32_t storage_mode_shared = 0;
inline constexpr std::uint32_t storage_mode_managed = 16;
inline constexpr std::uint32_t storage_mode_private = 32;
constexpr StorageMode storage_mode(std::uint32_t options) {
  return static_cast<StorageMode>((options >> storage_mode_shift) & 0xF);
}
}  // namespace resource_options

enum class GPUFamily : std::uint32_t {
  apple3 = 1003,
  apple4 = 1004,
  apple5 = 1005,
  mac2 = 2002,
  mac_catalyst2 = 4002,
};

// Compute pipeline creation options.
inline constexpr std::uint32_t pipeline_option_argument_info = 1;

struct Size {
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t depth = 0;
};

struct Origin {
  std::size_t x = 0;
  std::size_t y = 0;
  std::size_t z = 0;
};

struct Region {
  Origin origin;
  Size size;
};

}  // namespace morvalen::mtl
