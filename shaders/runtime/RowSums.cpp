/*
 * Computes target[x] as the row-ordered weighted sum of several rows, for float4 rows or
 * half-float rows. A texel-loading policy (Float4Texels or HalfTexels) supplies the register
 * loads, and the summing loops are templated on it. sum_narrow takes eight texels a step and hands
 * what remains to sum_narrow_tail, which takes pairs and then a single texel. sum_half_wide takes
 * sixteen, then four texels a step in sixteen-lane registers before the same tail. Every lane
 * starts at +0 and adds each row's product in turn, with a separate multiply and add, so a texel's
 * bits do not depend on which step or width produced it.
 */
#include "shaders/runtime/RowSums.h"

#include <immintrin.h>

#include "shaders/runtime/FastMath.h"

namespace morvalen::shaders {

namespace {

// Texels of float4 rows: two per eight-lane register, one per four-lane register.
struct Float4Texels {
  using Row = const float4*;
  // Two float4 texels are eight consecutive floats, so one unaligned 32-byte load from row[x]
  // covers texels x and x + 1.
  static __m256 two(Row row, std::size_t x) { return _mm256_loadu_ps(&row[x].x); }
  static __m128 one(Row row, std::size_t x) { return _mm_loadu_ps(&row[x].x); }
};

// Texels of half-float RGBA rows, eight bytes each, converted as they are loaded.
struct HalfTexels {
  using Row = const std::byte*;
  static __m256 two(Row row, std::size_t x) {
    // Sixteen bytes hold the eight halves of texels x and x + 1; each half converts exactly to
    // float.
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * x)));
  }
  static __m128 one(Row row, std::size_t x) {
    // Only eight bytes are loaded and the upper half of the register is zeroed, so a lone last
    // texel reads nothing past its own bytes.
    return _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 8 * x)));
  }
  [[MORVALEN_WIDE_VECTORS]] static __m512 four(Row row, std::size_t x) {
    // Thirty-two bytes, four texels, become sixteen floats in one conversion.
    return _mm512_maskz_cvtph_ps(fast::every_lane, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8 * x)));
  }
};

// Texels [x, end) two at a time, then the last one alone.
template <typename Texels>
void sum_narrow_tail(const typename Texels::Row* rows, const float* weights, std::size_t count, float4* target,
                     std::size_t x, std::size_t end) {
  // Pairs come first: with x = 8 and end = 11, texels 8 and 9 are summed here and texel 10 below.
  for (; x + 2 <= end; x += 2) {
    __m256 sum = _mm256_setzero_ps();
    for (std::size_t j = 0; j < count; ++j) {
      sum = _mm256_add_ps(sum, _mm256_mul_ps(Texels::two(rows[j], x), _mm256_set1_ps(weights[j])));
    }
    _mm256_storeu_ps(&target[x].x, sum);
  }
  if (x < end) {
    __m128 sum = _mm_setzero_ps();
    for (std::size_t j = 0; j < count; ++j) {
      sum = _mm_add_ps(sum, _mm_mul_ps(Texels::one(rows[j], x), _mm_set1_ps(weights[j])));
    }
    _mm_storeu_ps(&target[x].x, sum);
  }
}

// Eight texels a step in four independent registers.
template <typename Texels>
void sum_narrow(const typename Texels::Row* rows, const float* weights, std::size_t count, float4* target,
                std::size_t begin, std::size_t end) {
  std::size_t x = begin;
  // The four accumulators hold different texels, so their additions do not wait on one another;
  // within each lane the rows are still added in order j = 0, 1, …. With begin = 0 and end = 11,
  // this loop covers texels 0–7.
  for (; x + 8 <= end; x += 8) {
    __m256 a0 = _mm256_setzero_ps();
    __m256 a1 = _mm256_setzero_ps();
    __m256 a2 = _mm256_setzero_ps();
    __m256 a3 = _mm256_setzero_ps();
    for (std::size_t j = 0; j < count; ++j) {
      const __m256 w = _mm256_set1_ps(weights[j]);
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(Texels::two(rows[j], x), w));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(Texels::two(rows[j], x + 2), w));
      a2 = _mm256_add_ps(a2, _mm256_mul_ps(Texels::two(rows[j], x + 4), w));
      a3 = _mm256_add_ps(a3, _mm256_mul_ps(Texels::two(rows[j], x + 6), w));
    }
    _mm256_storeu_ps(&target[x].x, a0);
    _mm256_storeu_ps(&target[x + 2].x, a1);
    _mm256_storeu_ps(&target[x + 4].x, a2);
    _mm256_storeu_ps(&target[x + 6].x, a3);
  }
  sum_narrow_tail<Texels>(rows, weights, count, target, x, end);
}

// Sixteen half texels a step in four independent sixteen-lane registers.
[[MORVALEN_WIDE_VECTORS]] void sum_half_wide(const std::byte* const* rows, const float* weights, std::size_t count,
                                             float4* target, std::size_t begin, std::size_t end) {
  std::size_t x = begin;
  // With begin = 0 and end = 23, this loop covers texels 0–15, the four-texel loop 16–19, and the
  // tail 20–21 as a pair and 22 alone.
  for (; x + 16 <= end; x += 16) {
    __m512 a0 = _mm512_setzero_ps();
    __m512 a1 = _mm512_setzero_ps();
    __m512 a2 = _mm512_setzero_ps();
    __m512 a3 = _mm512_setzero_ps();
    for (std::size_t j = 0; j < count; ++j) {
      const __m512 w = _mm512_set1_ps(weights[j]);
      a0 = _mm512_add_ps(a0, _mm512_mul_ps(HalfTexels::four(rows[j], x), w));
      a1 = _mm512_add_ps(a1, _mm512_mul_ps(HalfTexels::four(rows[j], x + 4), w));
      a2 = _mm512_add_ps(a2, _mm512_mul_ps(HalfTexels::four(rows[j], x + 8), w));
      a3 = _mm512_add_ps(a3, _mm512_mul_ps(HalfTexels::four(rows[j], x + 12), w));
    }
    _mm512_storeu_ps(&target[x].x, a0);
    _mm512_storeu_ps(&target[x + 4].x, a1);
    _mm512_storeu_ps(&target[x + 8].x, a2);
    _mm512_storeu_ps(&target[x + 12].x, a3);
  }
  for (; x + 4 <= end; x += 4) {
    __m512 sum = _mm512_setzero_ps();
    for (std::size_t j = 0; j < count; ++j) {
      sum = _mm512_add_ps(sum, _mm512_mul_ps(HalfTexels::four(rows[j], x), _mm512_set1_ps(weights[j])));
    }
    _mm512_storeu_ps(&target[x].x, sum);
  }
  sum_narrow_tail<HalfTexels>(rows, weights, count, target, x, end);
}

}  // namespace

void sum_rows(const float4* const* rows, const float* weights, std::size_t count, float4* target, std::size_t begin,
              std::size_t end) {
  // Float rows always take the eight-lane path.
  sum_narrow<Float4Texels>(rows, weights, count, target, begin, end);
}

void sum_half_rows(const std::byte* const* rows, const float* weights, std::size_t count, float4* target,
                   std::size_t begin, std::size_t end) {
  // The width is chosen on each call from what the processor supports; both widths give the same
  // bits.
  detail::sum_half_rows_as(fast::wide_vectors() ? detail::VectorWidth::wide : detail::VectorWidth::narrow, rows,
                           weights, count, target, begin, end);
}

void detail::sum_half_rows_as(VectorWidth width, const std::byte* const* rows, const float* weights, std::size_t count,
                              float4* target, std::size_t begin, std::size_t end) {
  if (width == VectorWidth::wide) return sum_half_wide(rows, weights, count, target, begin, end);
  sum_narrow<HalfTexels>(rows, weights, count, target, begin, end);
}

}  // namespace morvalen::shaders
