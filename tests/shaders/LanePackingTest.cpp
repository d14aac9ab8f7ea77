// Packing the lanes a mask picks and bringing them back, for every mask of eight lanes.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstdint>

#include "shaders/runtime/LanePacking.h"

namespace morvalen::shaders {
namespace {

// Every mask: the picked lanes come out in order and nothing else is counted; two packs in a row
// sit side by side; unpacking puts each packed value back in its lane and leaves the others.
TEST(LanePacking, EveryMaskPacksItsLanesInOrderAndUnpacksThemInPlace) {
  const __m256 v = _mm256_setr_ps(10, 11, 12, 13, 14, 15, 16, 17);
  const __m256 others = _mm256_set1_ps(-1.0f);
  for (unsigned mask = 0; mask < 256; ++mask) {
    SCOPED_TRACE(mask);
    alignas(32) std::array<float, 24> packed{};
    const unsigned first = pack_lanes(v, mask, packed.data());
    ASSERT_EQ(first, static_cast<unsigned>(std::popcount(mask)));
    const unsigned second = pack_lanes(_mm256_add_ps(v, _mm256_set1_ps(10)), mask, packed.data() + first);
    unsigned place = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if ((mask >> lane & 1u) == 0) continue;
      EXPECT_EQ(packed[place], 10.0f + lane);
      EXPECT_EQ(packed[first + place], 20.0f + lane);
      ++place;
    }
    for (const auto& [from, offset] : {std::pair{packed.data(), 10.0f}, std::pair{packed.data() + first, 20.0f}}) {
      alignas(32) float lanes[8];
      _mm256_store_ps(lanes, unpack_lanes(from, mask, others));
      for (unsigned lane = 0; lane < 8; ++lane) {
        EXPECT_EQ(lanes[lane], (mask >> lane & 1u) != 0 ? offset + lane : -1.0f) << "lane " << lane;
      }
    }
    EXPECT_EQ(second, first);
  }
}

}  // namespace
}  // namespace morvalen::shaders
