#pragma once

#include <immintrin.h>

#include <cstddef>

// Functions of a half float that are worked out once for all 65,536 values and then looked up.
namespace morvalen::shaders {

// Two texels of half floats, [r g b a | r g b a]: red, green and blue looked up in `table` (one
// float per half float, indexed by its bits), alpha converted as it is.
inline __m256 lookup_half_pair(const float* table, const std::byte* halves) {
  const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(halves));
  const __m256 looked_up = _mm256_i32gather_ps(table, _mm256_cvtepu16_epi32(h), 4);
  return _mm256_blend_ps(looked_up, _mm256_cvtph_ps(h), 0b10001000);
}

}  // namespace morvalen::shaders
