// The plane form of half-float rows: texels come apart into red, green, blue and alpha planes and
// go back to their own places, whatever the run length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/runtime/Half.h"

namespace morvalen::shaders {
namespace {

// Texel t holds the halves of 4t + c + 1 (c its component), all distinct and exact.
std::vector<std::byte> numbered_row(std::size_t count) {
  std::vector<std::byte> row(8 * count);
  for (std::size_t i = 0; i < 4 * count; ++i) {
    const std::uint16_t h = float_to_half(static_cast<float>(i + 1));
    std::memcpy(row.data() + 2 * i, &h, sizeof(h));
  }
  return row;
}

float component(const std::vector<std::byte>& row, std::size_t texel, std::size_t c) {
  std::uint16_t h;
  std::memcpy(&h, row.data() + 8 * texel + 2 * c, sizeof(h));
  return half_to_float(h);
}

TEST(LightPlanes, StoredHalvesComeApartIntoPlanesAndGoBackToTheirOwnTexels) {
  // Each plane is told apart by the step: red and blue swap, green doubles, alpha negates.
  const auto step = [](planes::Planes& p) {
    p = {p.b, _mm256_add_ps(p.g, p.g), p.r, _mm256_sub_ps(_mm256_setzero_ps(), p.a)};
  };
  for (const std::size_t count : {1u, 5u, 8u, 9u, 16u, 23u}) {
    const std::vector<std::byte> from = numbered_row(count);
    // Past the row a sentinel that must stay as it is.
    std::vector<std::byte> to(8 * count + 16, std::byte{0x5a});
    planes::transform_stored_halves(from.data(), to.data(), count, step);
    for (std::size_t t = 0; t < count; ++t) {
      const float base = static_cast<float>(4 * t + 1);
      ASSERT_EQ(component(to, t, 0), base + 2) << count << " texels, texel " << t;
      ASSERT_EQ(component(to, t, 1), 2 * (base + 1)) << count << " texels, texel " << t;
      ASSERT_EQ(component(to, t, 2), base) << count << " texels, texel " << t;
      ASSERT_EQ(component(to, t, 3), -(base + 3)) << count << " texels, texel " << t;
    }
    for (std::size_t i = 8 * count; i < to.size(); ++i) ASSERT_EQ(to[i], std::byte{0x5a}) << count;

    // In place, the same.
    std::vector<std::byte> in_place = from;
    planes::transform_stored_halves(in_place.data(), in_place.data(), count, step);
    ASSERT_TRUE(std::equal(in_place.begin(), in_place.end(), to.begin())) << count;
  }
}

}  // namespace
}  // namespace morvalen::shaders
