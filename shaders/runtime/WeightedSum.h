#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "shaders/runtime/VectorWidth.h"

// The inner loop of the convolutions: out[i] = Σ_k weights[k] · sources[k][i] for i in [0, n),
// with fused multiply-adds over eight lanes, eight vectors at a time (as many independent sums
// as keep both FMA units busy through their latency), then four, then one. Each output adds its
// products in tap order from +0 whichever step makes it. The sources are rows of a plane or
// image, or one padded line at successive offsets.
namespace morvalen::shaders {

inline void weighted_sum(const float* const* sources, const float* weights, std::size_t count, float* out,
                         std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    __m256 a[8];
    for (__m256& v : a) v = _mm256_setzero_ps();
    for (std::size_t k = 0; k < count; ++k) {
      const __m256 w = _mm256_set1_ps(weights[k]);
      const float* s = sources[k] + i;
      for (std::size_t v = 0; v < 8; ++v) a[v] = _mm256_fmadd_ps(w, _mm256_loadu_ps(s + 8 * v), a[v]);
    }
    for (std::size_t v = 0; v < 8; ++v) _mm256_storeu_ps(out + i + 8 * v, a[v]);
  }
  for (; i + 32 <= n; i += 32) {
    __m256 a0 = _mm256_setzero_ps();
    __m256 a1 = _mm256_setzero_ps();
    __m256 a2 = _mm256_setzero_ps();
    __m256 a3 = _mm256_setzero_ps();
    for (std::size_t k = 0; k < count; ++k) {
      const __m256 w = _mm256_set1_ps(weights[k]);
      const float* s = sources[k] + i;
      a0 = _mm256_fmadd_ps(w, _mm256_loadu_ps(s), a0);
      a1 = _mm256_fmadd_ps(w, _mm256_loadu_ps(s + 8), a1);
      a2 = _mm256_fmadd_ps(w, _mm256_loadu_ps(s + 16), a2);
      a3 = _mm256_fmadd_ps(w, _mm256_loadu_ps(s + 24), a3);
    }
    _mm256_storeu_ps(out + i, a0);
    _mm256_storeu_ps(out + i + 8, a1);
    _mm256_storeu_ps(out + i + 16, a2);
    _mm256_storeu_ps(out + i + 24, a3);
  }
  for (; i + 8 <= n; i += 8) {
    __m256 a = _mm256_setzero_ps();
    for (std::size_t k = 0; k < count; ++k)
      a = _mm256_fmadd_ps(_mm256_set1_ps(weights[k]), _mm256_loadu_ps(sources[k] + i), a);
    _mm256_storeu_ps(out + i, a);
  }
  for (; i < n; ++i) {
    float a = 0.0f;
    for (std::size_t k = 0; k < count; ++k) a = std::fma(weights[k], sources[k][i], a);
    out[i] = a;
  }
}

namespace detail {

// The sum in a chosen width: as above in AVX2 (narrow), or sixteen lanes a vector in AVX-512
// (wide, only where fast::wide_vectors() holds; the last outputs in one masked vector). Each
// output's products are fused in the same order either way.
void weighted_sum_as(VectorWidth width, const float* const* sources, const float* weights, std::size_t count,
                     float* out, std::size_t n);

}  // namespace detail

}  // namespace morvalen::shaders
