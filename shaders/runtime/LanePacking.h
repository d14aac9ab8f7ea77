#pragma once

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstdint>

// The lanes of eight floats that a mask picks, packed side by side into an array and brought back
// to their places later, so that costly work runs on full registers of the values that need it.
// Lane k is picked by bit k of the mask. Only bits move.
namespace morvalen::shaders {

namespace detail {

// For each mask, eight 3-bit lane numbers in the low 24 bits: for packing, the picked lanes in
// order (the rest 0); for unpacking, each picked lane's place among them (the rest 0).
struct LaneOrders {
  std::array<std::uint32_t, 256> pack{};
  std::array<std::uint32_t, 256> unpack{};

  constexpr LaneOrders() {
    for (std::uint32_t mask = 0; mask < 256; ++mask) {
      std::uint32_t place = 0;
      for (std::uint32_t lane = 0; lane < 8; ++lane) {
        if ((mask >> lane & 1u) == 0) continue;
        pack[mask] |= lane << (3 * place);
        unpack[mask] |= place << (3 * lane);
        ++place;
      }
    }
  }
};

inline constexpr LaneOrders lane_orders;

inline __m256i lane_numbers(std::uint32_t packed) {
  const __m256i shifts = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
  return _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(packed)), shifts), _mm256_set1_epi32(7));
}

}  // namespace detail

// Writes the picked lanes of v to `to` (eight floats are written) and returns how many they are.
inline unsigned pack_lanes(__m256 v, unsigned mask, float* to) {
  _mm256_storeu_ps(to, _mm256_permutevar8x32_ps(v, detail::lane_numbers(detail::lane_orders.pack[mask])));
  return static_cast<unsigned>(std::popcount(mask));
}

// The picked lanes read back from `from` (eight floats are read) into their places, the other
// lanes from `others`.
inline __m256 unpack_lanes(const float* from, unsigned mask, __m256 others) {
  const __m256 placed =
      _mm256_permutevar8x32_ps(_mm256_loadu_ps(from), detail::lane_numbers(detail::lane_orders.unpack[mask]));
  const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  const __m256i picked =
      _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(mask)), bits), bits);
  return _mm256_blendv_ps(others, placed, _mm256_castsi256_ps(picked));
}

}  // namespace morvalen::shaders
