#pragma once

#include <cstddef>
#include <cstdint>

#include "mtl/Types.h"

namespace morvalen::mtl {

// What a new texture looks like. The defaults are the platform's, except that storage starts
// shared.
struct TextureDescriptor {
  TextureType texture_type = TextureType::type_2d;
  PixelFormat pixel_format = PixelFormat::rgba8_unorm;
  std::size_t width = 1;
  std::size_t height = 1;
  std::size_t depth = 1;
  std::size_t mipmap_level_count = 1;
  std::size_t array_length = 1;
  CPUCacheMode cpu_cache_mode = CPUCacheMode::default_cache;
  StorageMode storage_mode = StorageMode::shared;
  std::uint32_t usage = usage::shader_read;
  bool allow_gpu_optimized_contents = true;

  // Resource options carry the storage mode and the CPU cache mode together.
  void set_resource_options(std::uint32_t options) {
    storage_mode = resource_options::storage_mode(options);
    cpu_cache_mode = static_cast<CPUCacheMode>(options & 0xF);
  }
};

}  // namespace morvalen::mtl
