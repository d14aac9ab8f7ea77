// Grain laid over rows of pixels in the AVX-512 form against the AVX2 form: the same bits for
// pixels and grain of every kind (NaN, infinities, zeros of both signs, subnormals, huge and
// negative light, grain past its bound), tone strengths at and beyond their bounds, both grain
// encodings, and rows that end anywhere in a vector. Skipped where the processor lacks AVX-512.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "TextureFixture.h"
#include "shaders/kernels/grain/GrainOnPixels.h"
#include "shaders/runtime/FastMath.h"

namespace morvalen::shaders {
namespace {

float awkward(std::uint32_t i) {
  constexpr float values[] = {0.0f,   -0.0f, 1.0f,  0.18f,    -0.5f,   1e-40f,  FLT_MAX, -FLT_MAX,
                              1e30f,  4.5f,  -4.5f, 0.03f,    0.85f,   0.5f,    100.0f,  -1e-8f,
                              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
  const std::uint32_t h = i * 2654435761u ^ (i >> 7);
  if (h % 3 == 0) return values[h / 3 % std::size(values)];
  return (static_cast<float>(h % 100003) / 100003.0f - 0.2f) * 2.5f;
}

std::vector<float4> awkward_texels(std::size_t count, std::uint32_t salt) {
  return test::texels_from(count, salt, awkward);
}

std::vector<std::uint32_t> bits_of(const std::vector<float4>& texels) {
  std::vector<std::uint32_t> bits(4 * texels.size());
  std::memcpy(bits.data(), texels.data(), bits.size() * sizeof(std::uint32_t));
  return bits;
}

template <bool Encoded>
void expect_same_bits(const grain::ToneStrength& strength, float scale) {
  using detail::VectorWidth;
  const grain::GrainOnPixels<Encoded> on_pixels(strength, scale);
  for (const std::size_t count : {1, 7, 8, 15, 16, 17, 31, 33, 48, 77}) {
    SCOPED_TRACE(testing::Message() << (Encoded ? "encoded, " : "") << count << " pixels");
    const std::vector<float4> grains = awkward_texels(count, static_cast<std::uint32_t>(31 * count + 5));
    const std::vector<float4> pixels = awkward_texels(count + 1, static_cast<std::uint32_t>(17 * count));
    std::vector<float4> narrow = pixels, wide = pixels;
    on_pixels(narrow.data(), grains.data(), count, VectorWidth::narrow);
    on_pixels(wide.data(), grains.data(), count, VectorWidth::wide);
    ASSERT_EQ(bits_of(narrow), bits_of(wide));
    // The pixel past the row is left alone.
    ASSERT_EQ(0, std::memcmp(&wide[count], &pixels[count], sizeof(float4)));
  }
}

TEST(GrainOnPixelsWidths, EveryPixelHasTheBitsOfTheNarrowForm) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  const struct {
    float amount, shadows, midtones, highlights, scale;
  } settings[] = {
      {0.5f, 0.6f, 1.0f, 0.3f, 0.230258509f},
      {1.0f, 0.0f, 0.0f, 1.0f, 2.0f},
      {7.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f, 1.0f},
      {0.0f, 1.0f, 1.0f, 1.0f, 0.5f},
  };
  for (const auto& s : settings) {
    const grain::ToneStrength strength(s.amount, s.shadows, s.midtones, s.highlights);
    expect_same_bits<false>(strength, s.scale);
    expect_same_bits<true>(strength, s.scale);
  }
}

}  // namespace
}  // namespace morvalen::shaders
