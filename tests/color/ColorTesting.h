#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gpu/GpuFixture.h"
#include "gpu/TextureHolder.h"
#include "shaders/runtime/Half.h"

// What the colour tests share: textures from colours and colours back from any float texture.
namespace morvalen::test {

using Rgba = std::array<float, 4>;

// The texels of an rgba32float or rgba16float texture as floats, in storage order.
inline std::vector<Rgba> texels_of(const TextureHolder& texture) {
  std::vector<float> raw;
  EXPECT_FALSE(texture.get_contents(raw));
  std::vector<Rgba> texels(texture.get_width() * texture.get_height() * texture.get_depth());
  if (texture.get_pixel_format() == TextureDesc::rgba32float) {
    std::memcpy(texels.data(), raw.data(), texels.size() * sizeof(Rgba));
  } else {
    std::vector<std::uint16_t> halves(texels.size() * 4);
    std::memcpy(halves.data(), raw.data(), halves.size() * sizeof(std::uint16_t));
    for (std::size_t i = 0; i < halves.size(); ++i) texels[i / 4][i % 4] = shaders::half_to_float(halves[i]);
  }
  return texels;
}

// Four floats per texel from the colours.
inline std::vector<float> floats_of(const std::vector<Rgba>& texels) {
  std::vector<float> floats(texels.size() * 4);
  std::memcpy(floats.data(), texels.data(), floats.size() * sizeof(float));
  return floats;
}

// The N³ entries of a 3D LUT of `points` per axis, red fastest, from a mapping of the lattice
// inputs.
inline std::vector<Rgba> lattice_of(std::uint32_t points, const std::function<Rgba(float, float, float)>& mapping) {
  std::vector<Rgba> entries;
  const auto node = [points](std::uint32_t i) { return points > 1 ? float(i) / float(points - 1) : 0.0f; };
  for (std::uint32_t b = 0; b < points; ++b) {
    for (std::uint32_t g = 0; g < points; ++g) {
      for (std::uint32_t r = 0; r < points; ++r) entries.push_back(mapping(node(r), node(g), node(b)));
    }
  }
  return entries;
}

inline Rgba identity_of(float r, float g, float b) { return {r, g, b, 1.0f}; }

class ColorTest : public GpuTest {
protected:
  // A texture of the colours in the format.
  std::shared_ptr<TextureHolder> image(std::size_t width, std::size_t height, const std::vector<Rgba>& texels,
                                       TextureDesc::PixelFormat format = TextureDesc::rgba32float) const {
    std::shared_ptr<TextureHolder> floats = texture(desc(width, height), bytes_of(texels));
    if (format == TextureDesc::rgba32float) return floats;
    std::vector<std::uint16_t> halves;
    for (const Rgba& t : texels) {
      for (float v : t) halves.push_back(shaders::float_to_half(v));
    }
    return texture(desc(width, height, format), bytes_of(halves));
  }
};

}  // namespace morvalen::test
