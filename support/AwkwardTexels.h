#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

#include "filters/BlurTesting.h"

// Frames of every kind of float (zeros of both signs, denormals, huge values, infinities, NaN)
// for the tests that hold a function's texels to the bits of its per-texel formula.
namespace morvalen::test {

inline constexpr float awkward_values[] = {0.0f,
                                           -0.0f,
                                           1.0f,
                                           -1.0f,
                                           0.5f,
                                           1e-40f,
                                           -1e-40f,
                                           1e30f,
                                           -1e30f,
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN(),
                                           65504.0f,
                                           3.75f,
                                           0.3f,
                                           0.45f,
                                           -0.2f,
                                           2.0f};

// A width × height frame of awkward values, each channel drawn from the table at its own stride
// and the whole frame at `offset`, so that frames of different offsets pair different values.
inline Image awkward_frame(std::size_t width, std::size_t height, std::size_t offset) {
  Image image(width, height);
  constexpr std::size_t n = std::size(awkward_values);
  for (std::size_t i = 0; i < image.texels.size(); ++i) {
    image.texels[i] = {awkward_values[(i + offset) % n], awkward_values[(3 * i + offset + 1) % n],
                       awkward_values[(5 * i + offset + 2) % n], awkward_values[(7 * i + offset + 3) % n]};
  }
  return image;
}

// The same bits, or both NaN.
inline bool same_bits(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

inline void expect_same_texels(const Image& got, const Image& expected) {
  ASSERT_EQ(got.texels.size(), expected.texels.size());
  for (std::size_t i = 0; i < got.texels.size(); ++i) {
    const Rgba& g = got.texels[i];
    const Rgba& e = expected.texels[i];
    SCOPED_TRACE(testing::Message() << "texel " << i);
    EXPECT_TRUE(same_bits(g.r, e.r)) << g.r << " against " << e.r;
    EXPECT_TRUE(same_bits(g.g, e.g)) << g.g << " against " << e.g;
    EXPECT_TRUE(same_bits(g.b, e.b)) << g.b << " against " << e.b;
    EXPECT_TRUE(same_bits(g.a, e.a)) << g.a << " against " << e.a;
  }
}

}  // namespace morvalen::test
