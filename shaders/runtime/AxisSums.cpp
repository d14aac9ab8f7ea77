// The sums along one axis of a line of float4 texels:
//   target[i] = ((+0 + line[index(k0)] · weight(k0)) + line[index(k1)] · weight(k1)) + …
// over the taps k of output texel i, per component, in tap order whichever register holds it.
#include <immintrin.h>

#include <algorithm>

#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Resampling.h"

namespace morvalen::shaders {

namespace {

// Whether output texels o to o + n − 1 have as many taps each.
bool same_taps(const AxisTaps& axis, std::size_t o, std::size_t n) {
  const std::uint32_t taps = axis.first(o + 1) - axis.first(o);
  for (std::size_t k = 1; k < n; ++k) {
    if (axis.first(o + k + 1) - axis.first(o + k) != taps) return false;
  }
  return true;
}

// Tap k of output texels o and o + 1 (as many taps each), one in each half of the register.
__m256 pair_taps(const AxisTaps& axis, const float4* line, std::size_t o, std::uint32_t k) {
  const std::uint32_t a = axis.first(o) + k;
  const std::uint32_t b = axis.first(o + 1) + k;
  return _mm256_mul_ps(_mm256_set_m128(_mm_load_ps(&line[axis.index(b)].x), _mm_load_ps(&line[axis.index(a)].x)),
                       _mm256_set_m128(_mm_set1_ps(axis.weight(b)), _mm_set1_ps(axis.weight(a))));
}

// Output texels o and o + 1: in one register when their tap counts agree.
void sum_pair(const AxisTaps& axis, const float4* line, float4* target, std::size_t o) {
  if (!same_taps(axis, o, 2)) {
    target[o] = axis.sum_one(line, o);
    target[o + 1] = axis.sum_one(line, o + 1);
    return;
  }
  const std::uint32_t taps = axis.first(o + 1) - axis.first(o);
  __m256 total = _mm256_setzero_ps();
  for (std::uint32_t k = 0; k < taps; ++k) total = _mm256_add_ps(total, pair_taps(axis, line, o, k));
  _mm256_storeu_ps(&target[o].x, total);
}

// Two output texels per eight-lane register; eight at a time in four independent registers
// where all eight have as many taps.
void sum_narrow(const AxisTaps& axis, const float4* line, float4* target, std::size_t i, std::size_t end) {
  while (i + 2 <= end) {
    if (i + 8 > end || !same_taps(axis, i, 8)) {
      sum_pair(axis, line, target, i);
      i += 2;
      continue;
    }
    const std::uint32_t taps = axis.first(i + 1) - axis.first(i);
    __m256 t0 = _mm256_setzero_ps();
    __m256 t1 = _mm256_setzero_ps();
    __m256 t2 = _mm256_setzero_ps();
    __m256 t3 = _mm256_setzero_ps();
    for (std::uint32_t k = 0; k < taps; ++k) {
      t0 = _mm256_add_ps(t0, pair_taps(axis, line, i, k));
      t1 = _mm256_add_ps(t1, pair_taps(axis, line, i + 2, k));
      t2 = _mm256_add_ps(t2, pair_taps(axis, line, i + 4, k));
      t3 = _mm256_add_ps(t3, pair_taps(axis, line, i + 6, k));
    }
    _mm256_storeu_ps(&target[i].x, t0);
    _mm256_storeu_ps(&target[i + 2].x, t1);
    _mm256_storeu_ps(&target[i + 4].x, t2);
    _mm256_storeu_ps(&target[i + 6].x, t3);
    i += 8;
  }
  if (i < end) target[i] = axis.sum_one(line, i);
}

// Tap k of output texels o to o + 3, `taps` taps each, one in each quarter of the register: the
// texels and weights broadcast from memory into their quarters, no shuffles.
[[MORVALEN_WIDE_VECTORS]] __m512 quad_taps(const AxisTaps& axis, const float4* line, std::size_t o, std::uint32_t taps,
                                           std::uint32_t k) {
  const std::uint32_t* index = axis.indices();
  const float* weight = axis.weights();
  const std::uint32_t a = axis.first(o) + k;
  __m512 texels = _mm512_maskz_broadcast_f32x4(fast::every_lane, _mm_load_ps(&line[index[a]].x));
  __m512 weights = _mm512_set1_ps(weight[a]);
  for (std::uint32_t m = 1; m < 4; ++m) {
    const auto quarter = static_cast<__mmask16>(0xfu << (4 * m));
    texels = _mm512_mask_broadcast_f32x4(texels, quarter, _mm_load_ps(&line[index[a + m * taps]].x));
    weights = _mm512_mask_broadcastss_ps(weights, quarter, _mm_load_ss(&weight[a + m * taps]));
  }
  return _mm512_mul_ps(texels, weights);
}

// Tap k of four output texels, each from its own consecutive input texels and weights: texel[m][k]
// and weight[m][k] in quarter m of the register.
[[MORVALEN_WIDE_VECTORS]] __m512 consecutive_quad_taps(const float4* const* texel, const float* const* weight,
                                                       std::uint32_t k) {
  __m512 texels = _mm512_maskz_broadcast_f32x4(fast::every_lane, _mm_load_ps(&texel[0][k].x));
  __m512 weights = _mm512_set1_ps(weight[0][k]);
  for (std::uint32_t m = 1; m < 4; ++m) {
    const auto quarter = static_cast<__mmask16>(0xfu << (4 * m));
    texels = _mm512_mask_broadcast_f32x4(texels, quarter, _mm_load_ps(&texel[m][k].x));
    weights = _mm512_mask_broadcastss_ps(weights, quarter, _mm_load_ss(&weight[m][k]));
  }
  return _mm512_mul_ps(texels, weights);
}

// Sixteen output texels of consecutive taps, n or n − 1 each (see AxisTaps::consecutive_block),
// in four independent registers. The taps that all have go in unmasked; tap n − 1 is added only
// in the quarters of the texels that have it, the others keeping their sums as they are (a
// select: no product of a missing tap, not even 0 · Inf, reaches them). Those quarters multiply
// their own last tap again, so that nothing past a texel's taps is read.
[[MORVALEN_WIDE_VECTORS]] void sum_consecutive_sixteen(const AxisTaps& axis, const float4* line, float4* target,
                                                       std::size_t o) {
  const float4* texel[16];
  const float* weight[16];
  const float4* last_texel[16];
  const float* last_weight[16];
  std::uint32_t taps[16];
  std::uint32_t most = 0;
  for (std::size_t m = 0; m < 16; ++m) {
    const std::uint32_t first = axis.first(o + m);
    taps[m] = axis.first(o + m + 1) - first;
    most = std::max(most, taps[m]);
    texel[m] = line + axis.index(first);
    weight[m] = axis.weights() + first;
    last_texel[m] = texel[m] + (taps[m] - 1);
    last_weight[m] = weight[m] + (taps[m] - 1);
  }
  __mmask16 has_last[4] = {};
  for (std::size_t m = 0; m < 16; ++m) {
    if (taps[m] == most) has_last[m / 4] = static_cast<__mmask16>(has_last[m / 4] | (0xfu << (4 * (m % 4))));
  }
  __m512 t0 = _mm512_setzero_ps();
  __m512 t1 = _mm512_setzero_ps();
  __m512 t2 = _mm512_setzero_ps();
  __m512 t3 = _mm512_setzero_ps();
  for (std::uint32_t k = 0; k + 1 < most; ++k) {
    t0 = _mm512_add_ps(t0, consecutive_quad_taps(texel, weight, k));
    t1 = _mm512_add_ps(t1, consecutive_quad_taps(texel + 4, weight + 4, k));
    t2 = _mm512_add_ps(t2, consecutive_quad_taps(texel + 8, weight + 8, k));
    t3 = _mm512_add_ps(t3, consecutive_quad_taps(texel + 12, weight + 12, k));
  }
  t0 = _mm512_mask_add_ps(t0, has_last[0], t0, consecutive_quad_taps(last_texel, last_weight, 0));
  t1 = _mm512_mask_add_ps(t1, has_last[1], t1, consecutive_quad_taps(last_texel + 4, last_weight + 4, 0));
  t2 = _mm512_mask_add_ps(t2, has_last[2], t2, consecutive_quad_taps(last_texel + 8, last_weight + 8, 0));
  t3 = _mm512_mask_add_ps(t3, has_last[3], t3, consecutive_quad_taps(last_texel + 12, last_weight + 12, 0));
  _mm512_storeu_ps(&target[o].x, t0);
  _mm512_storeu_ps(&target[o + 4].x, t1);
  _mm512_storeu_ps(&target[o + 8].x, t2);
  _mm512_storeu_ps(&target[o + 12].x, t3);
}

// Texels texel, texel + 2, texel + 4 and texel + 6 of a line of float4 texels; the texels in
// between are not read.
[[MORVALEN_WIDE_VECTORS]] __m512 every_other(const float* line, std::size_t texel) {
  constexpr __mmask16 even_texels = 0x0f0f;
  return _mm512_maskz_shuffle_f32x4(fast::every_lane, _mm512_maskz_loadu_ps(even_texels, line + 4 * texel),
                                    _mm512_maskz_loadu_ps(even_texels, line + 4 * (texel + 4)),
                                    _MM_SHUFFLE(2, 0, 2, 0));
}

// Sixteen output texels that halve the line (see AxisTaps::halving_block): tap k of four of them
// is every other texel of eight from the first one's start + k, and one weight serves all lanes.
[[MORVALEN_WIDE_VECTORS]] void sum_halving_sixteen(const AxisTaps& axis, const float4* line, float4* target,
                                                   std::size_t o) {
  const std::uint32_t taps = axis.first(o + 1) - axis.first(o);
  const float* from = &line[axis.index(axis.first(o))].x;
  const float* weight = axis.weights() + axis.first(o);
  __m512 t0 = _mm512_setzero_ps();
  __m512 t1 = _mm512_setzero_ps();
  __m512 t2 = _mm512_setzero_ps();
  __m512 t3 = _mm512_setzero_ps();
  for (std::uint32_t k = 0; k < taps; ++k) {
    const __m512 w = _mm512_set1_ps(weight[k]);
    t0 = _mm512_add_ps(t0, _mm512_mul_ps(every_other(from, k), w));
    t1 = _mm512_add_ps(t1, _mm512_mul_ps(every_other(from, k + 8), w));
    t2 = _mm512_add_ps(t2, _mm512_mul_ps(every_other(from, k + 16), w));
    t3 = _mm512_add_ps(t3, _mm512_mul_ps(every_other(from, k + 24), w));
  }
  _mm512_storeu_ps(&target[o].x, t0);
  _mm512_storeu_ps(&target[o + 4].x, t1);
  _mm512_storeu_ps(&target[o + 8].x, t2);
  _mm512_storeu_ps(&target[o + 12].x, t3);
}

// Four output texels per sixteen-lane register; sixteen at a time in four independent registers
// where all sixteen have as many taps, or consecutive taps one more or fewer; output texels whose
// neighbours differ in their tap count otherwise go the narrow way.
[[MORVALEN_WIDE_VECTORS]] void sum_wide(const AxisTaps& axis, const float4* line, float4* target, std::size_t i,
                                        std::size_t end) {
  while (i + 4 <= end) {
    const std::uint32_t taps = axis.first(i + 1) - axis.first(i);
    if (i + 16 <= end && axis.halving_block(i)) {
      sum_halving_sixteen(axis, line, target, i);
      i += 16;
    } else if (i + 16 <= end && axis.consecutive_block(i)) {
      sum_consecutive_sixteen(axis, line, target, i);
      i += 16;
    } else if (i + 16 <= end && same_taps(axis, i, 16)) {
      __m512 t0 = _mm512_setzero_ps();
      __m512 t1 = _mm512_setzero_ps();
      __m512 t2 = _mm512_setzero_ps();
      __m512 t3 = _mm512_setzero_ps();
      for (std::uint32_t k = 0; k < taps; ++k) {
        t0 = _mm512_add_ps(t0, quad_taps(axis, line, i, taps, k));
        t1 = _mm512_add_ps(t1, quad_taps(axis, line, i + 4, taps, k));
        t2 = _mm512_add_ps(t2, quad_taps(axis, line, i + 8, taps, k));
        t3 = _mm512_add_ps(t3, quad_taps(axis, line, i + 12, taps, k));
      }
      _mm512_storeu_ps(&target[i].x, t0);
      _mm512_storeu_ps(&target[i + 4].x, t1);
      _mm512_storeu_ps(&target[i + 8].x, t2);
      _mm512_storeu_ps(&target[i + 12].x, t3);
      i += 16;
    } else if (same_taps(axis, i, 4)) {
      __m512 total = _mm512_setzero_ps();
      for (std::uint32_t k = 0; k < taps; ++k) total = _mm512_add_ps(total, quad_taps(axis, line, i, taps, k));
      _mm512_storeu_ps(&target[i].x, total);
      i += 4;
    } else {
      sum_pair(axis, line, target, i);
      i += 2;
    }
  }
  sum_narrow(axis, line, target, i, end);
}

}  // namespace

float4 AxisTaps::sum_one(const float4* line, std::size_t i) const {
  float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
  for (std::uint32_t k = first_[i]; k < first_[i + 1]; ++k) sum += line[index_[k]] * weight_[k];
  return sum;
}

void AxisTaps::sum(const float4* line, float4* target, std::size_t begin, std::size_t end) const {
  sum_as(fast::wide_vectors() ? detail::VectorWidth::wide : detail::VectorWidth::narrow, line, target, begin, end);
}

void AxisTaps::sum_as(detail::VectorWidth width, const float4* line, float4* target, std::size_t begin,
                      std::size_t end) const {
  if (width == detail::VectorWidth::wide) return sum_wide(*this, line, target, begin, end);
  sum_narrow(*this, line, target, begin, end);
}

}  // namespace morvalen::shaders
