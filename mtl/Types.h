#pragma once

#include <cstddef>
#include <cstdint>

#include "shaders/abi/Formats.h"

// Enumerations and small records of the GPU object model, with the numbers the platform gives
// them (pixel formats, texture types, storage modes, usage bits, GPU families).
namespace morvalen::mtl {

using shaders::bytes_per_texel;
using shaders::PixelFormat;
using shaders::TextureType;
namespace usage = shaders::usage;

enum class StorageMode : std::uint32_t {
  shared = 0,
  managed = 1,
  private_ = 2,
};

enum class CPUCacheMode : std::uint32_t {
  default_cache = 0,
};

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
