// The sums along one axis of a line of float4 texels:
//   target[i] = ((+0 + line[index(k0)] · weight(k0)) + line[index(k1)] · weight(k1)) + …
// over the taps k of output texel i, per component, in tap order whichever register holds it.
#include <immintrin.h>

#include <algorithm>
#include <array>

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

// The most taps of output texels o to o + 7 where each has that many or one fewer, and at least
// one (0 otherwise); bit m of `has_most` set where texel o + m has that many. Kept out of line,
// where it cost the loop over blocks of equal taps registers and time.
[[gnu::noinline]] std::uint32_t uneven_eight(const AxisTaps& axis, std::size_t o, unsigned& has_most) {
  std::uint32_t taps[8];
  std::uint32_t fewest = ~0u;
  std::uint32_t most = 0;
  for (std::size_t m = 0; m < 8; ++m) {
    taps[m] = axis.first(o + m + 1) - axis.first(o + m);
    fewest = std::min(fewest, taps[m]);
    most = std::max(most, taps[m]);
  }
  if (fewest == 0 || most - fewest > 1) return 0;
  has_most = 0;
  for (std::size_t m = 0; m < 8; ++m) has_most |= (taps[m] == most ? 1u : 0u) << m;
  return most;
}

// Taps a and b, one in each half of the register.
__m256 pair_products(const AxisTaps& axis, const float4* line, std::uint32_t a, std::uint32_t b) {
  return _mm256_mul_ps(_mm256_set_m128(_mm_load_ps(&line[axis.index(b)].x), _mm_load_ps(&line[axis.index(a)].x)),
                       _mm256_set_m128(_mm_set1_ps(axis.weight(b)), _mm_set1_ps(axis.weight(a))));
}

// Tap k of output texels o and o + 1, one in each half of the register.
__m256 pair_taps(const AxisTaps& axis, const float4* line, std::size_t o, std::uint32_t k) {
  return pair_products(axis, line, axis.first(o) + k, axis.first(o + 1) + k);
}

// The halves of a register picked by two bits: bit 0 the low half, bit 1 the high one.
alignas(32) constexpr std::int32_t pair_halves[4][8] = {{0, 0, 0, 0, 0, 0, 0, 0},
                                                        {-1, -1, -1, -1, 0, 0, 0, 0},
                                                        {0, 0, 0, 0, -1, -1, -1, -1},
                                                        {-1, -1, -1, -1, -1, -1, -1, -1}};

// `total` with the last tap of output texels o and o + 1 added in the halves that `halves` picks
// (bit 0 texel o, bit 1 texel o + 1); a texel left out keeps its sum as it is: a select, so that
// no product of a tap it lacks, not even 0 · Inf, reaches it.
__m256 add_last_pair_tap(const AxisTaps& axis, const float4* line, std::size_t o, unsigned halves, __m256 total) {
  const __m256 sum = _mm256_add_ps(total, pair_products(axis, line, axis.first(o + 1) - 1, axis.first(o + 2) - 1));
  return _mm256_blendv_ps(total, sum, _mm256_load_ps(reinterpret_cast<const float*>(pair_halves[halves])));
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

// Output texels i to i + 7 in four independent registers: the first `taps` taps of each; then,
// for texels whose counts differ by one (LastAlone), the last tap of those whose bit is set in
// has_last.
template <bool LastAlone>
void sum_eight(const AxisTaps& axis, const float4* line, float4* target, std::size_t i, std::uint32_t taps,
               unsigned has_last = 0) {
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
  if constexpr (LastAlone) {
    t0 = add_last_pair_tap(axis, line, i, has_last & 3u, t0);
    t1 = add_last_pair_tap(axis, line, i + 2, (has_last >> 2) & 3u, t1);
    t2 = add_last_pair_tap(axis, line, i + 4, (has_last >> 4) & 3u, t2);
    t3 = add_last_pair_tap(axis, line, i + 6, (has_last >> 6) & 3u, t3);
  }
  _mm256_storeu_ps(&target[i].x, t0);
  _mm256_storeu_ps(&target[i + 2].x, t1);
  _mm256_storeu_ps(&target[i + 4].x, t2);
  _mm256_storeu_ps(&target[i + 6].x, t3);
}

// Two output texels per eight-lane register; eight at a time in four independent registers
// where all eight have as many taps, or one more or fewer (the last tap then added alone).
void sum_narrow(const AxisTaps& axis, const float4* line, float4* target, std::size_t i, std::size_t end) {
  while (i + 2 <= end) {
    unsigned has_most = 0;
    std::uint32_t most = 0;
    if (i + 8 <= end && same_taps(axis, i, 8)) {
      sum_eight<false>(axis, line, target, i, axis.first(i + 1) - axis.first(i));
      i += 8;
    } else if (i + 8 <= end && (most = uneven_eight(axis, i, has_most)) != 0) {
      sum_eight<true>(axis, line, target, i, most - 1, has_most);
      i += 8;
    } else {
      sum_pair(axis, line, target, i);
      i += 2;
    }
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

// The lanes of the quarters whose bits are set in four bits, one bit a quarter.
constexpr std::array<__mmask16, 16> quarter_lanes = [] {
  std::array<__mmask16, 16> lanes{};
  for (unsigned bits = 0; bits < 16; ++bits) {
    for (unsigned m = 0; m < 4; ++m) {
      if ((bits >> m) & 1u) lanes[bits] = static_cast<__mmask16>(lanes[bits] | (0xfu << (4 * m)));
    }
  }
  return lanes;
}();

// `total` with the taps at texel[m] and weight[m] added in the quarters m whose bits are set in
// the low four bits of `quarters`.
[[MORVALEN_WIDE_VECTORS]] __m512 add_last_quad_tap(__m512 total, const float4* const* texel, const float* const* weight,
                                                   unsigned quarters) {
  return _mm512_mask_add_ps(total, quarter_lanes[quarters & 0xfu], total, consecutive_quad_taps(texel, weight, 0));
}

// Sixteen output texels of consecutive taps (see AxisTaps::consecutive_block) in four
// independent registers: n taps each, or (LastAlone) n or n − 1. The taps that all have go in
// unmasked; tap n − 1 of a block that LastAlone marks is added only in the quarters of the
// texels that have it, the others keeping their sums as they are (a select: no product of a
// missing tap, not even 0 · Inf, reaches them). Those quarters multiply their own last tap
// again, so that nothing past a texel's taps is read.
template <bool LastAlone>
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
    if constexpr (LastAlone) {
      last_texel[m] = texel[m] + (taps[m] - 1);
      last_weight[m] = weight[m] + (taps[m] - 1);
    }
  }
  __m512 t0 = _mm512_setzero_ps();
  __m512 t1 = _mm512_setzero_ps();
  __m512 t2 = _mm512_setzero_ps();
  __m512 t3 = _mm512_setzero_ps();
  const std::uint32_t unmasked = LastAlone ? most - 1 : most;
  for (std::uint32_t k = 0; k < unmasked; ++k) {
    t0 = _mm512_add_ps(t0, consecutive_quad_taps(texel, weight, k));
    t1 = _mm512_add_ps(t1, consecutive_quad_taps(texel + 4, weight + 4, k));
    t2 = _mm512_add_ps(t2, consecutive_quad_taps(texel + 8, weight + 8, k));
    t3 = _mm512_add_ps(t3, consecutive_quad_taps(texel + 12, weight + 12, k));
  }
  if constexpr (LastAlone) {
    unsigned has_most = 0;
    for (std::size_t m = 0; m < 16; ++m) has_most |= (taps[m] == most ? 1u : 0u) << m;
    t0 = add_last_quad_tap(t0, last_texel, last_weight, has_most);
    t1 = add_last_quad_tap(t1, last_texel + 4, last_weight + 4, has_most >> 4);
    t2 = add_last_quad_tap(t2, last_texel + 8, last_weight + 8, has_most >> 8);
    t3 = add_last_quad_tap(t3, last_texel + 12, last_weight + 12, has_most >> 12);
  }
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
      if (same_taps(axis, i, 16)) {
        sum_consecutive_sixteen<false>(axis, line, target, i);
      } else {
        sum_consecutive_sixteen<true>(axis, line, target, i);
      }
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
