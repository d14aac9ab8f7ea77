#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Functions of a half float that are worked out once for all 65,536 values and then looked up.
namespace morvalen::shaders {

// Two texels of half floats, [r g b a | r g b a]: red, green and blue looked up in `table` (one
// float per half float, indexed by its bits), alpha converted as it is. The six look-ups are
// plain loads: on the processors this runs on they are over twice as fast as one gather.
inline __m256 lookup_half_pair(const float* table, const std::byte* halves) {
  std::uint64_t first, second;
  std::memcpy(&first, halves, sizeof(first));
  std::memcpy(&second, halves + sizeof(first), sizeof(second));
  const auto colour = [table](std::uint64_t texel) {
    return _mm_setr_ps(table[texel & 0xffff], table[(texel >> 16) & 0xffff], table[(texel >> 32) & 0xffff], 0.0f);
  };
  const __m256 alpha = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(halves)));
  return _mm256_blend_ps(_mm256_setr_m128(colour(first), colour(second)), alpha, 0b10001000);
}

}  // namespace morvalen::shaders
