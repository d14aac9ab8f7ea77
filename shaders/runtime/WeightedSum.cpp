// out[i] = Σ_k weights[k] · sources[k][i], each output's products fused in tap order from +0.
#include "shaders/runtime/WeightedSum.h"

#include <immintrin.h>

#include "shaders/runtime/FastMath.h"

namespace morvalen::shaders {

namespace {

// Outputs [i, i + 16·V) in V independent sixteen-lane sums.
template <std::size_t V>
[[MORVALEN_WIDE_VECTORS]] void wide_block(const float* const* sources, const float* weights, std::size_t count,
                                          float* out, std::size_t i) {
  __m512 a[V];
  for (__m512& v : a) v = _mm512_setzero_ps();
  for (std::size_t k = 0; k < count; ++k) {
    const __m512 w = _mm512_set1_ps(weights[k]);
    const float* s = sources[k] + i;
    for (std::size_t v = 0; v < V; ++v) a[v] = _mm512_fmadd_ps(w, _mm512_loadu_ps(s + 16 * v), a[v]);
  }
  for (std::size_t v = 0; v < V; ++v) _mm512_storeu_ps(out + i + 16 * v, a[v]);
}

[[MORVALEN_WIDE_VECTORS]] void sum_wide(const float* const* sources, const float* weights, std::size_t count,
                                        float* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 128 <= n; i += 128) wide_block<8>(sources, weights, count, out, i);
  for (; i + 64 <= n; i += 64) wide_block<4>(sources, weights, count, out, i);
  for (; i + 16 <= n; i += 16) wide_block<1>(sources, weights, count, out, i);
  if (i == n) return;
  // The last outputs in one vector whose lanes past n are neither read nor written.
  const auto lanes = static_cast<__mmask16>((1u << (n - i)) - 1u);
  __m512 a = _mm512_setzero_ps();
  for (std::size_t k = 0; k < count; ++k)
    a = _mm512_fmadd_ps(_mm512_set1_ps(weights[k]), _mm512_maskz_loadu_ps(lanes, sources[k] + i), a);
  _mm512_mask_storeu_ps(out + i, lanes, a);
}

}  // namespace

void detail::weighted_sum_as(VectorWidth width, const float* const* sources, const float* weights, std::size_t count,
                             float* out, std::size_t n) {
  if (width == VectorWidth::wide) return sum_wide(sources, weights, count, out, n);
  weighted_sum(sources, weights, count, out, n);
}

}  // namespace morvalen::shaders
