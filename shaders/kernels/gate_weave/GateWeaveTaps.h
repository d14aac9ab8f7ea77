#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Vector.h"

// The sixteen-tap sums of the gate weave's resampling, on a block of source texels as light.
namespace morvalen::shaders::gate_weave {

// Where destination texels take their taps in a block of source texels: the source position
// p = A · q + b of a destination texel centre q (in source pixels), less the block's first
// column and row, held to [1, last] so that the four taps around it lie in the block.
struct Placement {
  float a[4];
  float b[2];
  float first_column, first_row;
  float last_x, last_y;
  std::int32_t span;  // texels per block row
};

// For eight destination texels: the block offset of each one's first tap (row j − 1, column
// i − 1) and its weights along x and y.
struct Taps {
  alignas(32) std::int32_t first[8];
  alignas(32) float x[4][8];
  alignas(32) float y[4][8];
};

// The Catmull-Rom weights of the taps i − 1 … i + 2 for eight positions t in [0, 1) past i
// (the formula of detail::catmull_rom_weights).
inline void catmull_rom_weights(__m256 t, __m256 weight[4]) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 two = _mm256_set1_ps(2.0f);
  const __m256 t2 = _mm256_mul_ps(t, t);
  const __m256 t3 = _mm256_mul_ps(t2, t);
  const __m256 minus_t = _mm256_sub_ps(_mm256_setzero_ps(), t);
  weight[0] = _mm256_mul_ps(half, _mm256_sub_ps(_mm256_add_ps(minus_t, _mm256_mul_ps(two, t2)), t3));
  weight[1] = _mm256_mul_ps(half, _mm256_add_ps(_mm256_sub_ps(two, _mm256_mul_ps(_mm256_set1_ps(5.0f), t2)),
                                                _mm256_mul_ps(_mm256_set1_ps(3.0f), t3)));
  weight[2] = _mm256_mul_ps(half, _mm256_sub_ps(_mm256_add_ps(t, _mm256_mul_ps(_mm256_set1_ps(4.0f), t2)),
                                                _mm256_mul_ps(_mm256_set1_ps(3.0f), t3)));
  weight[3] = _mm256_mul_ps(half, _mm256_add_ps(_mm256_sub_ps(_mm256_setzero_ps(), t2), t3));
}

// The taps of destination texel centres x … x + 7 of row y (NaN positions as the lowest).
inline void taps_of(const Placement& at, std::int64_t x, std::int64_t y, Taps& taps) {
  const __m256 centre_x =
      _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(x)),
                                                        _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
                    _mm256_set1_ps(0.5f));
  const float centre_y = static_cast<float>(y) + 0.5f;
  const __m256 px =
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(at.a[0]), centre_x), _mm256_set1_ps(at.a[1] * centre_y)),
                    _mm256_set1_ps(at.b[0]));
  const __m256 py =
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(at.a[2]), centre_x), _mm256_set1_ps(at.a[3] * centre_y)),
                    _mm256_set1_ps(at.b[1]));
  const auto within = [](__m256 p, float offset, float last) {
    const __m256 f = _mm256_sub_ps(_mm256_sub_ps(p, _mm256_set1_ps(0.5f)), _mm256_set1_ps(offset));
    return _mm256_min_ps(_mm256_max_ps(f, _mm256_set1_ps(1.0f)), _mm256_set1_ps(last));
  };
  const __m256 fx = within(px, at.first_column, at.last_x);
  const __m256 fy = within(py, at.first_row, at.last_y);
  const __m256 ix = _mm256_floor_ps(fx);
  const __m256 iy = _mm256_floor_ps(fy);
  __m256 wx[4], wy[4];
  catmull_rom_weights(_mm256_sub_ps(fx, ix), wx);
  catmull_rom_weights(_mm256_sub_ps(fy, iy), wy);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i first =
      _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(_mm256_cvttps_epi32(iy), one), _mm256_set1_epi32(at.span)),
                       _mm256_sub_epi32(_mm256_cvttps_epi32(ix), one));
  _mm256_store_si256(reinterpret_cast<__m256i*>(taps.first), first);
  for (int k = 0; k < 4; ++k) {
    _mm256_store_ps(taps.x[k], wx[k]);
    _mm256_store_ps(taps.y[k], wy[k]);
  }
}

// Destination texels k < run of `taps` from their sixteen taps in `block` (rows `stride`
// floats apart), each held to the range of its four nearest: taps i and i + 1 of rows j and
// j + 1. The vertical sums take the rows in order, the horizontal sum the columns in order.
inline void sample(const float4* block, std::size_t stride, const Taps& taps, int run, float4* target) {
  for (int k = 0; k < run; ++k) {
    const float* tap = &block[taps.first[k]].x;
    __m256 pairs[4][2];  // per row: taps i − 1 and i, taps i + 1 and i + 2
    for (int j = 0; j < 4; ++j) {
      pairs[j][0] = _mm256_loadu_ps(tap + j * stride);
      pairs[j][1] = _mm256_loadu_ps(tap + j * stride + 8);
    }
    __m256 left = _mm256_mul_ps(pairs[0][0], _mm256_broadcast_ss(&taps.y[0][k]));
    __m256 right = _mm256_mul_ps(pairs[0][1], _mm256_broadcast_ss(&taps.y[0][k]));
    for (int j = 1; j < 4; ++j) {
      const __m256 w = _mm256_broadcast_ss(&taps.y[j][k]);
      left = _mm256_fmadd_ps(pairs[j][0], w, left);
      right = _mm256_fmadd_ps(pairs[j][1], w, right);
    }
    __m128 sum = _mm_mul_ps(_mm256_castps256_ps128(left), _mm_broadcast_ss(&taps.x[0][k]));
    sum = _mm_fmadd_ps(_mm256_extractf128_ps(left, 1), _mm_broadcast_ss(&taps.x[1][k]), sum);
    sum = _mm_fmadd_ps(_mm256_castps256_ps128(right), _mm_broadcast_ss(&taps.x[2][k]), sum);
    sum = _mm_fmadd_ps(_mm256_extractf128_ps(right, 1), _mm_broadcast_ss(&taps.x[3][k]), sum);
    // The nearest four: the upper halves of rows j and j + 1's first pairs and the lower halves
    // of their second pairs.
    const __m256 low_first = _mm256_min_ps(pairs[1][0], pairs[2][0]);
    const __m256 low_second = _mm256_min_ps(pairs[1][1], pairs[2][1]);
    const __m256 high_first = _mm256_max_ps(pairs[1][0], pairs[2][0]);
    const __m256 high_second = _mm256_max_ps(pairs[1][1], pairs[2][1]);
    const __m128 least = _mm_min_ps(_mm256_extractf128_ps(low_first, 1), _mm256_castps256_ps128(low_second));
    const __m128 most = _mm_max_ps(_mm256_extractf128_ps(high_first, 1), _mm256_castps256_ps128(high_second));
    _mm_store_ps(&target[k].x, _mm_min_ps(_mm_max_ps(sum, least), most));
  }
}

// The block's texels as four planes of floats, one per channel: texel (column m, row r) of
// channel c at plane[c · plane_size + r · pitch + m]. Each plane row has room for a run's
// 32-float window past the block's last column.
struct Planes {
  float* plane;
  std::size_t pitch;
  std::size_t plane_size;
};

// The `count` texels of every row of the interleaved `block` (rows `span` texels apart) split
// into `planes`, sixteen texels at a time; the block must have room to read sixteen texels past
// its end.
[[MORVALEN_WIDE_VECTORS, gnu::noipa]] inline void split_planes(const float4* block, std::size_t span,
                                                               std::size_t rows, const Planes& planes) {
  // Channel c of texels 0 … 7 of a pair of registers (four texels each … two registers).
  const __m512i lanes = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28);
  for (std::size_t r = 0; r < rows; ++r) {
    const float* from = &block[r * span].x;
    float* to = planes.plane + r * planes.pitch;
    for (std::size_t m = 0; m < span; m += 16) {
      const __m512 t0 = _mm512_loadu_ps(from + 4 * m);
      const __m512 t1 = _mm512_loadu_ps(from + 4 * m + 16);
      const __m512 t2 = _mm512_loadu_ps(from + 4 * m + 32);
      const __m512 t3 = _mm512_loadu_ps(from + 4 * m + 48);
      for (int c = 0; c < 4; ++c) {
        const __m512i index = _mm512_add_epi32(lanes, _mm512_set1_epi32(c));
        const __m512 low = _mm512_maskz_permutex2var_ps(fast::every_lane, t0, index, t1);
        const __m512 high = _mm512_maskz_permutex2var_ps(fast::every_lane, t2, index, t3);
        _mm512_storeu_ps(to + c * planes.plane_size + m, _mm512_maskz_shuffle_f32x4(fast::every_lane, low, high, 0x44));
      }
    }
  }
}

// `count` texels of half floats ([r g b a] each) decoded into columns 0 … count − 1 of the rows
// at `first` of `planes`, sixteen texels at a time, as working_space::read_light decodes them
// (`light` is working_space::detail::half_light()). Nothing is read or written past the count.
[[MORVALEN_WIDE_VECTORS, gnu::noipa]] inline void decode_half_planes(const float* light, const std::byte* halves,
                                                                     std::size_t count, float* first,
                                                                     std::size_t plane_size) {
  for (std::size_t m = 0; m < count; m += 16) {
    const auto texels = static_cast<__mmask16>((1u << std::min<std::size_t>(16, count - m)) - 1u);
    const planes::WidePlanes p = planes::detail::decode_up_to_sixteen(light, halves + 8 * m, count - m);
    float* to = first + m;
    _mm512_mask_storeu_ps(to, texels, p.r);
    _mm512_mask_storeu_ps(to + plane_size, texels, p.g);
    _mm512_mask_storeu_ps(to + 2 * plane_size, texels, p.b);
    _mm512_mask_storeu_ps(to + 3 * plane_size, texels, p.a);
  }
}

namespace detail {

// The lesser and the greater of a and b as the vector min and max give them (b when either is
// NaN).
inline float lane_min(float a, float b) { return a < b ? a : b; }
inline float lane_max(float a, float b) { return a > b ? a : b; }

}  // namespace detail

// Destination texels x … x + run − 1 (run at most 16) of row y from the block's `planes`, one
// by one, with the operations of sample in the same order.
inline void sample_planes(const Planes& planes, const Placement& at, std::int64_t x, std::int64_t y, int run,
                          float4* target) {
  // First taps as offsets into a plane.
  Placement planar = at;
  planar.span = static_cast<std::int32_t>(planes.pitch);
  const std::size_t pitch = planes.pitch;
  Taps taps;
  for (int k = 0; k < run; ++k) {
    if (k % 8 == 0) taps_of(planar, x + k, y, taps);
    const int lane = k % 8;
    float result[4];
    for (int c = 0; c < 4; ++c) {
      const float* tap = planes.plane + c * planes.plane_size + taps.first[lane];
      float vertical[4];
      for (int i = 0; i < 4; ++i) {
        vertical[i] = tap[i] * taps.y[0][lane];
        for (int j = 1; j < 4; ++j) vertical[i] = std::fma(tap[j * pitch + i], taps.y[j][lane], vertical[i]);
      }
      float sum = vertical[0] * taps.x[0][lane];
      for (int i = 1; i < 4; ++i) sum = std::fma(vertical[i], taps.x[i][lane], sum);
      const float least = detail::lane_min(detail::lane_min(tap[pitch + 1], tap[2 * pitch + 1]),
                                           detail::lane_min(tap[pitch + 2], tap[2 * pitch + 2]));
      const float most = detail::lane_max(detail::lane_max(tap[pitch + 1], tap[2 * pitch + 1]),
                                          detail::lane_max(tap[pitch + 2], tap[2 * pitch + 2]));
      result[c] = detail::lane_min(detail::lane_max(sum, least), most);
    }
    target[k] = {result[0], result[1], result[2], result[3]};
  }
}

namespace detail {

// The sixteen-tap sum of one channel for sixteen destination texels whose taps lie in the
// 32-column window of `row` (rows `pitch` floats apart): tap i of a texel is window column
// index[i]; lanes of `below` take their rows one further down (`crossing`: some lane does). The
// same operations in the same order as sample, per lane.
template <bool crossing>
[[MORVALEN_WIDE_VECTORS]] inline __m512 channel_sum(const float* row, std::size_t pitch, const __m512i index[4],
                                                    const __m512 wx[4], const __m512 wy[4], __mmask16 below) {
  constexpr int loaded = crossing ? 5 : 4;
  __m512 taps[loaded][4];
  for (int j = 0; j < loaded; ++j) {
    const __m512 low = _mm512_loadu_ps(row + j * pitch);
    const __m512 high = _mm512_loadu_ps(row + j * pitch + 16);
    for (int i = 0; i < 4; ++i) taps[j][i] = _mm512_maskz_permutex2var_ps(fast::every_lane, low, index[i], high);
  }
  if constexpr (crossing) {
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) taps[j][i] = _mm512_mask_blend_ps(below, taps[j][i], taps[j + 1][i]);
    }
  }
  __m512 vertical[4];
  for (int i = 0; i < 4; ++i) {
    vertical[i] = _mm512_mul_ps(taps[0][i], wy[0]);
    for (int j = 1; j < 4; ++j) vertical[i] = _mm512_fmadd_ps(taps[j][i], wy[j], vertical[i]);
  }
  __m512 sum = _mm512_mul_ps(vertical[0], wx[0]);
  for (int i = 1; i < 4; ++i) sum = _mm512_fmadd_ps(vertical[i], wx[i], sum);
  const __m512 least =
      _mm512_maskz_min_ps(fast::every_lane, _mm512_maskz_min_ps(fast::every_lane, taps[1][1], taps[2][1]),
                          _mm512_maskz_min_ps(fast::every_lane, taps[1][2], taps[2][2]));
  const __m512 most =
      _mm512_maskz_max_ps(fast::every_lane, _mm512_maskz_max_ps(fast::every_lane, taps[1][1], taps[2][1]),
                          _mm512_maskz_max_ps(fast::every_lane, taps[1][2], taps[2][2]));
  return _mm512_maskz_min_ps(fast::every_lane, _mm512_maskz_max_ps(fast::every_lane, sum, least), most);
}

// The Catmull-Rom weights of catmull_rom_weights, sixteen positions at a time.
[[MORVALEN_WIDE_VECTORS]] inline void catmull_rom_weights_wide(__m512 t, __m512 weight[4]) {
  const __m512 half = _mm512_set1_ps(0.5f);
  const __m512 two = _mm512_set1_ps(2.0f);
  const __m512 t2 = _mm512_mul_ps(t, t);
  const __m512 t3 = _mm512_mul_ps(t2, t);
  const __m512 minus_t = _mm512_sub_ps(_mm512_setzero_ps(), t);
  weight[0] = _mm512_mul_ps(half, _mm512_sub_ps(_mm512_add_ps(minus_t, _mm512_mul_ps(two, t2)), t3));
  weight[1] = _mm512_mul_ps(half, _mm512_add_ps(_mm512_sub_ps(two, _mm512_mul_ps(_mm512_set1_ps(5.0f), t2)),
                                                _mm512_mul_ps(_mm512_set1_ps(3.0f), t3)));
  weight[2] = _mm512_mul_ps(half, _mm512_sub_ps(_mm512_add_ps(t, _mm512_mul_ps(_mm512_set1_ps(4.0f), t2)),
                                                _mm512_mul_ps(_mm512_set1_ps(3.0f), t3)));
  weight[3] = _mm512_mul_ps(half, _mm512_add_ps(_mm512_sub_ps(_mm512_setzero_ps(), t2), t3));
}

// Positions p less the block's first column or row, held to [1, last], as taps_of holds them.
[[MORVALEN_WIDE_VECTORS]] inline __m512 within(__m512 p, float offset, float last) {
  const __m512 f = _mm512_sub_ps(_mm512_sub_ps(p, _mm512_set1_ps(0.5f)), _mm512_set1_ps(offset));
  return _mm512_maskz_min_ps(fast::every_lane, _mm512_maskz_max_ps(fast::every_lane, f, _mm512_set1_ps(1.0f)),
                             _mm512_set1_ps(last));
}

// The least and the greatest of lanes 0 and run − 1.
[[MORVALEN_WIDE_VECTORS]] inline std::pair<std::int32_t, std::int32_t> ends(__m512i v, int run) {
  alignas(64) std::int32_t lanes[16];
  _mm512_store_si512(lanes, v);
  return {std::min(lanes[0], lanes[run - 1]), std::max(lanes[0], lanes[run - 1])};
}

// Channel c of destination texels x … x + run − 1 (run 16 or 8) of row y from the block's
// `planes` in channel[c], as taps_of and sample give them, when their taps lie within one
// 32-column window and two neighbouring rows of first taps: each source row segment is loaded
// once for the run and each texel's taps are picked out of it. Returns false when they do not. (A
// run of eight fits where a frame turned further makes sixteen span more rows; its other eight
// lanes compute on taps of the same window.)
[[MORVALEN_WIDE_VECTORS]] inline bool run_channels(const Planes& planes, const Placement& at, std::int64_t x,
                                                   std::int64_t y, int run, __m512 channel[4]) {
  const __m512 centre_x = _mm512_add_ps(
      _mm512_maskz_cvtepi32_ps(fast::every_lane,
                               _mm512_add_epi32(_mm512_set1_epi32(static_cast<std::int32_t>(x)),
                                                _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15))),
      _mm512_set1_ps(0.5f));
  const float centre_y = static_cast<float>(y) + 0.5f;
  const __m512 px =
      _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(at.a[0]), centre_x), _mm512_set1_ps(at.a[1] * centre_y)),
                    _mm512_set1_ps(at.b[0]));
  const __m512 py =
      _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(at.a[2]), centre_x), _mm512_set1_ps(at.a[3] * centre_y)),
                    _mm512_set1_ps(at.b[1]));
  const __m512 fx = within(px, at.first_column, at.last_x);
  const __m512 fy = within(py, at.first_row, at.last_y);
  const __m512 floor_x = _mm512_maskz_roundscale_ps(fast::every_lane, fx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512 floor_y = _mm512_maskz_roundscale_ps(fast::every_lane, fy, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512i ix = _mm512_maskz_cvttps_epi32(fast::every_lane, floor_x);
  const __m512i iy = _mm512_maskz_cvttps_epi32(fast::every_lane, floor_y);
  // Positions move linearly along the row and floor and clamp keep their order: the first and
  // the last texel hold the least and the greatest taps.
  const auto [left, right] = ends(ix, run);
  const auto [top, bottom] = ends(iy, run);
  if (right - left > 28 || bottom - top > 1) return false;
  __m512 wx[4], wy[4];
  catmull_rom_weights_wide(_mm512_sub_ps(fx, floor_x), wx);
  catmull_rom_weights_wide(_mm512_sub_ps(fy, floor_y), wy);
  // Window column of tap i: ix − 1 + i, less the window's first column left − 1.
  __m512i index[4];
  for (int i = 0; i < 4; ++i) index[i] = _mm512_add_epi32(_mm512_sub_epi32(ix, _mm512_set1_epi32(left)), _mm512_set1_epi32(i));
  const __mmask16 below = _mm512_cmpgt_epi32_mask(iy, _mm512_set1_epi32(top));
  const float* window = planes.plane + static_cast<std::size_t>(top - 1) * planes.pitch + static_cast<std::size_t>(left - 1);
  for (int c = 0; c < 4; ++c) {
    const float* row = window + c * planes.plane_size;
    channel[c] = below ? channel_sum<true>(row, planes.pitch, index, wx, wy, below)
                       : channel_sum<false>(row, planes.pitch, index, wx, wy, below);
  }
  return true;
}

// Texels 0 … run − 1 (run 16 or 8) of `channel` as float4 texels at `target`.
[[MORVALEN_WIDE_VECTORS]] inline void store_light(const __m512 channel[4], float4* target, int run) {
  const __m512 rg_low = _mm512_maskz_unpacklo_ps(fast::every_lane, channel[0], channel[1]);   // r0 g0 r1 g1 | r4 g4 r5 g5 | …
  const __m512 rg_high = _mm512_maskz_unpackhi_ps(fast::every_lane, channel[0], channel[1]);  // r2 g2 r3 g3 | …
  const __m512 ba_low = _mm512_maskz_unpacklo_ps(fast::every_lane, channel[2], channel[3]);
  const __m512 ba_high = _mm512_maskz_unpackhi_ps(fast::every_lane, channel[2], channel[3]);
  const __m512 t0 = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xff, _mm512_castps_pd(rg_low), _mm512_castps_pd(ba_low)));  // 0 4 8 12
  const __m512 t1 = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(0xff, _mm512_castps_pd(rg_low), _mm512_castps_pd(ba_low)));  // 1 5 9 13
  const __m512 t2 = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xff, _mm512_castps_pd(rg_high), _mm512_castps_pd(ba_high)));  // 2 6 10 14
  const __m512 t3 = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(0xff, _mm512_castps_pd(rg_high), _mm512_castps_pd(ba_high)));  // 3 7 11 15
  const __m512 v0 = _mm512_maskz_shuffle_f32x4(fast::every_lane, t0, t1, 0x44);  // 0 4 1 5
  const __m512 v1 = _mm512_maskz_shuffle_f32x4(fast::every_lane, t2, t3, 0x44);  // 2 6 3 7
  const __m512 v2 = _mm512_maskz_shuffle_f32x4(fast::every_lane, t0, t1, 0xee);  // 8 12 9 13
  const __m512 v3 = _mm512_maskz_shuffle_f32x4(fast::every_lane, t2, t3, 0xee);  // 10 14 11 15
  float* out = &target[0].x;
  _mm512_storeu_ps(out, _mm512_maskz_shuffle_f32x4(fast::every_lane, v0, v1, 0x88));
  _mm512_storeu_ps(out + 16, _mm512_maskz_shuffle_f32x4(fast::every_lane, v0, v1, 0xdd));
  if (run == 8) return;
  _mm512_storeu_ps(out + 32, _mm512_maskz_shuffle_f32x4(fast::every_lane, v2, v3, 0x88));
  _mm512_storeu_ps(out + 48, _mm512_maskz_shuffle_f32x4(fast::every_lane, v2, v3, 0xdd));
}

// Eight float4 texels of light at `texels`, encoded and rounded to half floats at `target` as
// working_space::write_encoded writes them.
[[MORVALEN_WIDE_VECTORS]] inline void store_encoded_halves(const float4* texels, std::byte* target) {
  for (int k = 0; k < 8; k += 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 8 * k),
                        working_space::detail::encoded_halves(_mm512_loadu_ps(&texels[k].x)));
  }
}

// Texels 0 … run − 1 of `channel` as the texels from `offset` on of sample_row_wide's light, or
// of its half-float texels when `halves` is not null.
[[MORVALEN_WIDE_VECTORS]] inline void store(const __m512 channel[4], std::int64_t offset, int run, float4* light,
                                            std::byte* halves) {
  if (halves) {
    planes::detail::encode_sixteen(halves + 8 * offset, {channel[0], channel[1], channel[2], channel[3]},
                                   planes::detail::sixteen(static_cast<std::size_t>(run)));
  } else {
    store_light(channel, light + offset, run);
  }
}

}  // namespace detail

// Destination texels x … x + run − 1 (run 16 or 8) of row y from the block's `planes`, as
// taps_of and sample give them, when their taps lie within one 32-column window and two
// neighbouring rows of first taps (detail::run_channels). Returns false, writing nothing, when
// they do not.
[[MORVALEN_WIDE_VECTORS, gnu::noipa]] inline bool sample_run_wide(const Planes& planes, const Placement& at,
                                                                  std::int64_t x, std::int64_t y, float4* target,
                                                                  int run = 16) {
  __m512 channel[4];
  if (!detail::run_channels(planes, at, x, y, run, channel)) return false;
  detail::store_light(channel, target, run);
  return true;
}

// Destination texels x0 … x1 − 1 (at least sixteen) of row y from the block's `planes`: in runs
// of sixteen, the last one ending at x1 (texels it shares with the one before come out the
// same); a run whose taps do not share a window goes as two runs of eight, or texel by texel
// (sample_planes). The texels are written as light at `light` (texel x at light[x − x0]), or,
// when `halves` is not null, encoded as half-float texels there (eight bytes per texel),
// `light` then serving as scratch for the texels summed one by one.
[[MORVALEN_WIDE_VECTORS, gnu::noipa]] inline void sample_row_wide(const Planes& planes, const Placement& at,
                                                                  std::int64_t x0, std::int64_t x1, std::int64_t y,
                                                                  float4* light, std::byte* halves) {
  __m512 channel[4];
  for (std::int64_t x = x0; x < x1; x += 16) {
    const std::int64_t from = std::min(x, x1 - 16);
    if (detail::run_channels(planes, at, from, y, 16, channel)) {
      detail::store(channel, from - x0, 16, light, halves);
      continue;
    }
    // Turned further: two runs of eight, or texel by texel.
    for (std::int64_t eight = from; eight < from + 16; eight += 8) {
      if (detail::run_channels(planes, at, eight, y, 8, channel)) {
        detail::store(channel, eight - x0, 8, light, halves);
        continue;
      }
      sample_planes(planes, at, eight, y, 8, light + (eight - x0));
      if (halves) detail::store_encoded_halves(light + (eight - x0), halves + 8 * (eight - x0));
    }
  }
}

}  // namespace morvalen::shaders::gate_weave
