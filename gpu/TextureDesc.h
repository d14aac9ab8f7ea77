#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/Config.h"
#include "gpu/MemoryDesc.h"

namespace morvalen {

class TextureHolder;

// The description of a texture. The label travels with it but is neither compared nor hashed.
struct TextureDesc {
  enum PixelFormat : std::uint32_t {
    rgba16float = 0,
    rgba32float = 1,
    rgba8 = 2,
    rgba16uint = 3,
    rgba32uint = 4,
  };

  enum Type : std::uint32_t {
    type_1d = 0,
    type_2d = 1,
    type_3d = 2,
  };

  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t depth = 1;
  std::size_t channels = 4;
  PixelFormat pixel_format = rgba32float;
  Type type = type_2d;
  MemoryDesc::MemFlags mem_flags = MemoryDesc::read_write;
  std::string label;

  // TextureHolder::Make(command_queue, *this, data, false).
  std::shared_ptr<TextureHolder> make(const void* command_queue, const float* data = nullptr) const;

  // depth·10^10 + width·10^7 + height·10^4 + type·1000 + pixel_format·100 + mem_flags·10 +
  // channels, wrapping in 64 bits (mem_flags·10 is formed in 32 bits).
  std::size_t get_hash() const;
};

// Equal in every field but the label.
bool operator==(const TextureDesc& a, const TextureDesc& b);

// Bytes of one channel of a pixel format: 2, 4, 1, 2, 4 for rgba16float to rgba32uint.
std::size_t bytes_per_channel(TextureDesc::PixelFormat format);

static_assert(config::patch_pixel_format == TextureDesc::rgba8);
static_assert(config::low_res_pixel_format == TextureDesc::rgba16float);

}  // namespace morvalen
