#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gpu/GpuFixture.h"

// Textures of float texels for the kernel tests.
namespace morvalen::test {

class FilterTest : public GpuTest {
protected:
  // An rgba32float texture of the texels (four floats each, rows packed).
  std::shared_ptr<TextureHolder> floats(std::size_t width, std::size_t height, const std::vector<float>& texels,
                                        TextureDesc::PixelFormat format = TextureDesc::rgba32float) const {
    return texture(desc(width, height, format), bytes_of(texels));
  }

  // The same value in every component of every texel.
  std::shared_ptr<TextureHolder> filled(std::size_t width, std::size_t height, float value) const {
    return floats(width, height, std::vector<float>(width * height * 4, value));
  }

  static std::vector<float> contents(const TextureHolder& texture) {
    std::vector<float> texels;
    EXPECT_FALSE(texture.get_contents(texels));
    return texels;
  }

  // One component of every texel.
  static std::vector<float> component(const TextureHolder& texture, std::size_t c) {
    const std::vector<float> texels = contents(texture);
    std::vector<float> result;
    for (std::size_t i = c; i < texels.size(); i += 4) result.push_back(texels[i]);
    return result;
  }
};

}  // namespace morvalen::test
