#pragma once

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

// Counter-based random numbers: a pure hash of (position, seed), so every thread draws its own
// numbers without shared state and a frame is reproduced exactly from its seed. The mixing step
// is the PCG output permutation, applied once per input word.
namespace morvalen::shaders {

constexpr std::uint32_t pcg_hash(std::uint32_t value) {
  const std::uint32_t state = value * 747796405u + 2891336453u;
  const std::uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
  return (word >> 22u) ^ word;
}

#if defined(__AVX2__)
// pcg_hash of eight words at once.
inline __m256i pcg_hash(__m256i value) {
  const __m256i state =
      _mm256_add_epi32(_mm256_mullo_epi32(value, _mm256_set1_epi32(747796405)), _mm256_set1_epi32(-1403630843));
  const __m256i shift = _mm256_add_epi32(_mm256_srli_epi32(state, 28), _mm256_set1_epi32(4));
  const __m256i word =
      _mm256_mullo_epi32(_mm256_xor_si256(_mm256_srlv_epi32(state, shift), state), _mm256_set1_epi32(277803737));
  return _mm256_xor_si256(_mm256_srli_epi32(word, 22), word);
}
#endif

// 32 random bits for the position (x, y, z) and the seed. Use z as a draw counter when a
// thread needs several numbers.
constexpr std::uint32_t random_uint(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t seed) {
  return pcg_hash(x ^ pcg_hash(y ^ pcg_hash(z ^ pcg_hash(seed))));
}

// random_uint(x, y, z, seed) for many positions (x, y) of one z and seed: the words of z and the
// seed are mixed once, when the plane is made, and those of a row once per row.
class RandomPlane {
public:
  constexpr RandomPlane(std::uint32_t z, std::uint32_t seed) : key_(pcg_hash(z ^ pcg_hash(seed))) {}
  // The mixed words of row y: random_uint(x, y, z, seed) = pcg_hash(x ^ row(y)).
  constexpr std::uint32_t row(std::uint32_t y) const { return pcg_hash(y ^ key_); }
  constexpr std::uint32_t operator()(std::uint32_t x, std::uint32_t y) const { return pcg_hash(x ^ row(y)); }

private:
  std::uint32_t key_;
};

// A float uniformly distributed in [0, 1) with 24 random bits.
constexpr float random_float(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t seed) {
  return static_cast<float>(random_uint(x, y, z, seed) >> 8u) * (1.0f / 16777216.0f);
}

}  // namespace morvalen::shaders
