#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gpu/CommandQueueLease.h"
#include "gpu/GpuDeviceCache.h"
#include "gpu/TextureHolder.h"
#include "mtl/DispatchTrace.h"
#include "shaders/runtime/Half.h"
#include "support/GpuTest.h"
#include "support/TextureDescs.h"

// What the overlay and monitor tests share: one command queue for the whole program (the legend
// image caches keep what they decode per queue for the life of the process, so every test
// decodes into the same entries), 32-bit and 16-bit float frames made from and read back as
// texels, and the dispatches of a trace by function.
namespace morvalen::test {

using Texel = std::array<float, 4>;

inline std::vector<std::string> functions_of(const std::vector<mtl::TracedDispatch>& records) {
  std::vector<std::string> names;
  for (const auto& record : records) names.push_back(record.function);
  return names;
}

// The handle a trace records for a texture.
inline const void* handle_of(const std::shared_ptr<TextureHolder>& texture) { return texture->get_memory(); }

// Equal, NaN included.
inline bool same_texel(const Texel& a, const Texel& b) {
  for (std::size_t c = 0; c < 4; ++c) {
    if (!(a[c] == b[c] || (std::isnan(a[c]) && std::isnan(b[c])))) return false;
  }
  return true;
}

class OverlayTest : public ::testing::Test {
protected:
  struct Queues {
    std::shared_ptr<mtl::Device> device = attach_device();
    gpu_device_cache cache;
    CommandQueueLease first = cache.borrow_command_queue(device->registry_id());
    CommandQueueLease second = cache.borrow_command_queue(device->registry_id());
  };

  static const Queues& queues() {
    static const Queues shared;
    return shared;
  }
  static const void* queue() { return queues().first.get(); }
  static const void* other_queue() { return queues().second.get(); }

  static TextureDesc desc(std::size_t width, std::size_t height,
                          TextureDesc::PixelFormat format = TextureDesc::rgba32float) {
    return texture_desc(width, height, format);
  }

  // A frame of the texels, row by row, in RGBA 32-bit or 16-bit floats.
  static std::shared_ptr<TextureHolder> frame(std::size_t width, std::size_t height, const std::vector<Texel>& texels,
                                              TextureDesc::PixelFormat format = TextureDesc::rgba32float) {
    if (format == TextureDesc::rgba32float) {
      return TextureHolder::Make(queue(), desc(width, height), std::as_bytes(std::span(texels)));
    }
    std::vector<std::uint16_t> halves;
    for (const Texel& texel : texels) {
      for (const float c : texel) halves.push_back(shaders::float_to_half(c));
    }
    return TextureHolder::Make(queue(), desc(width, height, format), std::as_bytes(std::span(halves)));
  }
  // The same with every texel equal.
  static std::shared_ptr<TextureHolder> filled(std::size_t width, std::size_t height, const Texel& texel) {
    return frame(width, height, std::vector<Texel>(width * height, texel));
  }
  static std::shared_ptr<TextureHolder> blank(std::size_t width, std::size_t height,
                                              TextureDesc::PixelFormat format = TextureDesc::rgba32float) {
    return desc(width, height, format).make(queue());
  }

  // The texels of an RGBA 32-bit or 16-bit float texture.
  static std::vector<Texel> texels_of(const TextureHolder& texture) {
    std::vector<float> floats;
    EXPECT_FALSE(texture.get_contents(floats));
    std::vector<Texel> texels(texture.get_width() * texture.get_height());
    if (texture.get_pixel_format() == TextureDesc::rgba16float) {
      std::vector<std::uint16_t> halves(4 * texels.size());
      std::memcpy(halves.data(), floats.data(), halves.size() * sizeof(std::uint16_t));
      for (std::size_t i = 0; i < halves.size(); ++i) texels[i / 4][i % 4] = shaders::half_to_float(halves[i]);
    } else {
      std::memcpy(texels.data(), floats.data(), texels.size() * sizeof(Texel));
    }
    return texels;
  }

  // The texel as a texture of that format holds it.
  static Texel stored_as(const Texel& texel, TextureDesc::PixelFormat format) {
    if (format != TextureDesc::rgba16float) return texel;
    Texel rounded;
    for (std::size_t c = 0; c < 4; ++c) rounded[c] = shaders::half_to_float(shaders::float_to_half(texel[c]));
    return rounded;
  }
};

}  // namespace morvalen::test
