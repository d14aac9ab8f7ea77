// The row form of the tetrahedral 3D LUT look-up, eight texels at a time in AVX2, or sixteen at a
// time in AVX-512 where the processor has it: the lattice cells, fractions and tetrahedra of the
// colours are found in vector registers, then each texel's four corners are read and weighted.
// The arithmetic is that of tetrahedral() step for step (no fused multiply-add), so both forms
// give the same bits as the look-up of one colour.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Sampler.h"
#include "shaders/runtime/TexelSplit.h"

namespace morvalen::shaders {

namespace {

// The corners of eight colours: byte offsets of c000, A and B in the LUT, lane by lane, and the
// weights of c000, A, B and c111 (1 − f1, f1 − f2, f2 − f3, f3) in the same lanes. c111 lies a
// fixed distance past c000 (one step along every axis), whatever the tetrahedron.
struct Corners {
  alignas(32) std::int32_t offset[3][8];
  __m256 weight[4];
};

// The eight texels are split as split_eight() does (shaders/runtime/TexelSplit.h).
struct Lattice {
  __m256 last;       // size − 1 per axis, as float
  __m256i last_low;  // size − 2 per axis (the highest lower node)
  __m256i stride;    // bytes between nodes, per axis
  __m256i step;      // bytes from the lower to the upper node: the stride, 0 for an axis of one node
};

// Where the nodes of one or more LUTs lie: nodes per axis and bytes between nodes per axis
// (0 red, 1 green, 2 blue), in every LUT alike, each LUT from its own base.
struct Shape {
  std::uint32_t size[3];
  std::size_t stride[3];
};

Shape shape_of(const Texture& lut) {
  return {{lut.width(), lut.height(), lut.depth()},
          {lut.bytes_per_texel(), lut.bytes_per_row(), lut.bytes_per_image()}};
}

// The nodes along axis k in every lane.
Lattice lattice_of(const Shape& shape, int k) {
  const std::uint32_t size = shape.size[k];
  const std::size_t stride = shape.stride[k];
  const bool single = size <= 1;
  return {_mm256_set1_ps(single ? 0.0f : static_cast<float>(size - 1)),
          _mm256_set1_epi32(single ? 0 : static_cast<int>(size - 2)), _mm256_set1_epi32(static_cast<int>(stride)),
          _mm256_set1_epi32(single ? 0 : static_cast<int>(stride))};
}

// The bytes from c000 to c111: one step along each axis of more than one node.
std::size_t far_corner(const Shape& shape) {
  std::size_t far = 0;
  for (int k = 0; k < 3; ++k) far += shape.size[k] <= 1 ? 0 : shape.stride[k];
  return far;
}

// N LUTs of one shape and texel format looked up together: the base each one's nodes are read
// from, and its texture, which the texels past the vector loops are looked up in.
template <std::size_t N>
struct Nodes {
  Shape shape;
  std::array<const std::byte*, N> base;
  std::array<const Texture*, N> lut;
};

// LUTs each read from its own texture.
template <std::size_t N>
Nodes<N> nodes_of(const Texture* const (&luts)[N]) {
  Nodes<N> nodes{shape_of(*luts[0]), {}, {}};
  for (std::size_t k = 0; k < N; ++k) nodes.base[k] = luts[k]->data(), nodes.lut[k] = luts[k];
  return nodes;
}

// The lower node (in bytes along the axis) and the fraction of eight components, as
// lattice_axis() finds them.
inline void axis(__m256 c, const Lattice& l, __m256i& offset, __m256& t) {
  // MAXPS answers its second operand for NaN: NaN and values at or below 0 give 0.
  const __m256 x = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(1.0f)), l.last);
  const __m256i low = _mm256_min_epi32(_mm256_cvttps_epi32(x), l.last_low);
  t = _mm256_sub_ps(x, _mm256_cvtepi32_ps(low));
  offset = _mm256_mullo_epi32(low, l.stride);
}

// Picks per lane the value of the axis a mask names: red where `is_r`, green where `is_g`, else
// blue.
inline __m256 pick(__m256 is_r, __m256 is_g, __m256 r, __m256 g, __m256 b) {
  return _mm256_blendv_ps(_mm256_blendv_ps(b, g, is_g), r, is_r);
}

inline __m256i pick(__m256 is_r, __m256 is_g, __m256i r, __m256i g, __m256i b) {
  return _mm256_castps_si256(pick(is_r, is_g, _mm256_castsi256_ps(r), _mm256_castsi256_ps(g), _mm256_castsi256_ps(b)));
}

// The corners of eight texels (starting at `texels`), in the lanes of the split.
inline void corners_of(const float4* texels, const Lattice lattice[3], Corners& out) {
  const Channels colour = split_eight(&texels[0].x);
  __m256i off_r, off_g, off_b;
  __m256 tr, tg, tb;
  axis(colour.r, lattice[0], off_r, tr);
  axis(colour.g, lattice[1], off_g, tg);
  axis(colour.b, lattice[2], off_b, tb);
  const __m256i c000 = _mm256_add_epi32(_mm256_add_epi32(off_r, off_g), off_b);

  // The tetrahedron as tetrahedron_of() chooses it from the three comparisons.
  const __m256 ge_rg = _mm256_cmp_ps(tr, tg, _CMP_GE_OQ);
  const __m256 ge_gb = _mm256_cmp_ps(tg, tb, _CMP_GE_OQ);
  const __m256 ge_rb = _mm256_cmp_ps(tr, tb, _CMP_GE_OQ);
  const __m256 first_r = _mm256_and_ps(ge_rg, ge_rb);
  const __m256 first_g = _mm256_andnot_ps(ge_rg, ge_gb);
  const __m256 third_b = _mm256_and_ps(ge_gb, ge_rb);
  const __m256 third_r = _mm256_andnot_ps(_mm256_or_ps(ge_rg, ge_rb), _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
  const __m256 third_g = _mm256_andnot_ps(_mm256_or_ps(third_b, third_r), _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
  const __m256 second_r = _mm256_andnot_ps(_mm256_or_ps(first_r, third_r), _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
  const __m256 second_g = _mm256_andnot_ps(_mm256_or_ps(first_g, third_g), _mm256_castsi256_ps(_mm256_set1_epi32(-1)));

  const __m256 f1 = pick(first_r, first_g, tr, tg, tb);
  const __m256 f2 = pick(second_r, second_g, tr, tg, tb);
  const __m256 f3 = pick(third_r, third_g, tr, tg, tb);
  const __m256i step_first = pick(first_r, first_g, lattice[0].step, lattice[1].step, lattice[2].step);
  const __m256i step_second = pick(second_r, second_g, lattice[0].step, lattice[1].step, lattice[2].step);

  const __m256i a = _mm256_add_epi32(c000, step_first);
  const __m256i bb = _mm256_add_epi32(a, step_second);
  _mm256_store_si256(reinterpret_cast<__m256i*>(out.offset[0]), c000);
  _mm256_store_si256(reinterpret_cast<__m256i*>(out.offset[1]), a);
  _mm256_store_si256(reinterpret_cast<__m256i*>(out.offset[2]), bb);
  out.weight[0] = _mm256_sub_ps(_mm256_set1_ps(1.0f), f1);
  out.weight[1] = _mm256_sub_ps(f1, f2);
  out.weight[2] = _mm256_sub_ps(f2, f3);
  out.weight[3] = f3;
}

// The nodes at two byte offsets as [node at `low` | node at `high`].
inline __m256 load_nodes(const std::byte* data, std::int32_t low, std::int32_t high, std::false_type /*half*/) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(data + low))),
                              _mm_loadu_ps(reinterpret_cast<const float*>(data + high)), 1);
}
inline __m256 load_nodes(const std::byte* data, std::int32_t low, std::int32_t high, std::true_type /*half*/) {
  const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + low));
  const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + high));
  return _mm256_cvtph_ps(_mm_unpacklo_epi64(a, b));
}

// The texel-by-texel form in place, for a LUT of any format.
void lut3d_row_each(const Texture& lut, float4* texels, std::size_t count) {
  switch (lut.format()) {
    case PixelFormat::rgba16_float:
      return detail::lut3d_row(lut, texels, count, [](const std::byte* p) { return load_half4(p); });
    case PixelFormat::rgba32_float:
      return detail::lut3d_row(lut, texels, count, [](const std::byte* p) {
        float4 v;
        std::memcpy(&v, p, sizeof(v));
        return v;
      });
    default:
      return detail::lut3d_row(lut, texels, count, [&lut](const std::byte* p) { return load_texel(lut.format(), p); });
  }
}

// The colours of `texels` looked up in each of N LUTs of one shape (size, format and layout) into
// out[k], eight at a time: the corners and weights of each eight are found once for all N. An
// output may be `texels` itself.
template <bool Half, std::size_t N>
void lut3d_rows_eights(const Nodes<N>& nodes, const float4* texels, float4* const* out, std::size_t count) {
  const Lattice lattice[3] = {lattice_of(nodes.shape, 0), lattice_of(nodes.shape, 1), lattice_of(nodes.shape, 2)};
  const std::integral_constant<bool, Half> half;
  const std::size_t far = far_corner(nodes.shape);
  Corners corners;
  const std::size_t whole = count - count % 8;
  for (std::size_t i0 = 0; i0 < whole; i0 += 8) {
    corners_of(texels + i0, lattice, corners);
    // Texels 2m and 2m + 1 are lanes m and m + 4 of the split, the same place in the two halves
    // of a register: each pair is weighted in one register, each weight spread over its half by
    // an in-lane shuffle. Alpha is the texel's own.
    const auto pair = [&]<int M>(std::integral_constant<int, M>) {
      constexpr int spread = _MM_SHUFFLE(M, M, M, M);
      const __m256 weight[4] = {
          _mm256_permute_ps(corners.weight[0], spread), _mm256_permute_ps(corners.weight[1], spread),
          _mm256_permute_ps(corners.weight[2], spread), _mm256_permute_ps(corners.weight[3], spread)};
      const __m256 source = _mm256_loadu_ps(&texels[i0 + 2 * M].x);
      for (std::size_t k = 0; k < N; ++k) {
        const std::byte* data = nodes.base[k];
        const auto corner = [&](const std::byte* base, int c, int w) {
          return _mm256_mul_ps(load_nodes(base, corners.offset[c][M], corners.offset[c][M + 4], half), weight[w]);
        };
        __m256 sum = corner(data, 0, 0);
        sum = _mm256_add_ps(sum, corner(data, 1, 1));
        sum = _mm256_add_ps(sum, corner(data, 2, 2));
        sum = _mm256_add_ps(sum, corner(data + far, 0, 3));
        _mm256_storeu_ps(&out[k][i0 + 2 * M].x, _mm256_blend_ps(sum, source, 0b10001000));
      }
    };
    pair(std::integral_constant<int, 0>{});
    pair(std::integral_constant<int, 1>{});
    pair(std::integral_constant<int, 2>{});
    pair(std::integral_constant<int, 3>{});
  }
  // The last texels one by one, an output in place after the others that read the colours.
  for (const bool in_place : {false, true}) {
    for (std::size_t k = 0; k < N && whole < count; ++k) {
      if ((out[k] == texels) != in_place) continue;
      if (!in_place) std::copy(texels + whole, texels + count, out[k] + whole);
      lut3d_row_each(*nodes.lut[k], out[k] + whole, count - whole);
    }
  }
}

// The corners of sixteen colours, as Corners holds those of eight. The split (split_sixteen())
// puts texel 4q + i of the sixteen in lane 4i + q: quad q (texels 4q to 4q + 3) is lane q of the
// four 128-bit blocks, so an in-block shuffle spreads each texel's weight over its own block.
struct WideCorners {
  alignas(64) std::int32_t offset[3][16];
  __m512 weight[4];
};

struct WideLattice {
  __m512 last;
  __m512i last_low;
  __m512i stride;
  __m512i step;
};

[[MORVALEN_WIDE_VECTORS]] inline WideLattice widened(const Lattice& l) {
  using fast::every_lane;
  return {_mm512_maskz_broadcast_f32x8(every_lane, l.last), _mm512_maskz_broadcast_i32x8(every_lane, l.last_low),
          _mm512_maskz_broadcast_i32x8(every_lane, l.stride), _mm512_maskz_broadcast_i32x8(every_lane, l.step)};
}

// axis() for sixteen components.
[[MORVALEN_WIDE_VECTORS]] inline void axis(__m512 c, const WideLattice& l, __m512i& offset, __m512& t) {
  using fast::every_lane;
  // MAXPS answers its second operand for NaN: NaN and values at or below 0 give 0.
  const __m512 clamped = _mm512_maskz_min_ps(every_lane, _mm512_maskz_max_ps(every_lane, c, _mm512_setzero_ps()),
                                             _mm512_set1_ps(1.0f));
  const __m512 x = _mm512_mul_ps(clamped, l.last);
  const __m512i low = _mm512_maskz_min_epi32(every_lane, _mm512_maskz_cvttps_epi32(every_lane, x), l.last_low);
  t = _mm512_sub_ps(x, _mm512_maskz_cvtepi32_ps(every_lane, low));
  offset = _mm512_mullo_epi32(low, l.stride);
}

// pick() by lane masks.
[[MORVALEN_WIDE_VECTORS]] inline __m512 pick(__mmask16 is_r, __mmask16 is_g, __m512 r, __m512 g, __m512 b) {
  return _mm512_mask_blend_ps(is_r, _mm512_mask_blend_ps(is_g, b, g), r);
}

[[MORVALEN_WIDE_VECTORS]] inline __m512i pick(__mmask16 is_r, __mmask16 is_g, __m512i r, __m512i g, __m512i b) {
  return _mm512_mask_blend_epi32(is_r, _mm512_mask_blend_epi32(is_g, b, g), r);
}

// corners_of() for sixteen texels (starting at `texels`), in the lanes of the wide split.
[[MORVALEN_WIDE_VECTORS]] inline void corners_of(const float4* texels, const WideLattice lattice[3],
                                                 WideCorners& out) {
  const WideChannels colour = split_sixteen(&texels[0].x);

  __m512i off_r, off_g, off_b;
  __m512 tr, tg, tb;
  axis(colour.r, lattice[0], off_r, tr);
  axis(colour.g, lattice[1], off_g, tg);
  axis(colour.b, lattice[2], off_b, tb);
  const __m512i c000 = _mm512_add_epi32(_mm512_add_epi32(off_r, off_g), off_b);

  // The tetrahedron as tetrahedron_of() chooses it from the three comparisons.
  const __mmask16 ge_rg = _mm512_cmp_ps_mask(tr, tg, _CMP_GE_OQ);
  const __mmask16 ge_gb = _mm512_cmp_ps_mask(tg, tb, _CMP_GE_OQ);
  const __mmask16 ge_rb = _mm512_cmp_ps_mask(tr, tb, _CMP_GE_OQ);
  const auto first_r = static_cast<__mmask16>(ge_rg & ge_rb);
  const auto first_g = static_cast<__mmask16>(~ge_rg & ge_gb);
  const auto third_b = static_cast<__mmask16>(ge_gb & ge_rb);
  const auto third_r = static_cast<__mmask16>(~(ge_rg | ge_rb));
  const auto third_g = static_cast<__mmask16>(~(third_b | third_r));
  const auto second_r = static_cast<__mmask16>(~(first_r | third_r));
  const auto second_g = static_cast<__mmask16>(~(first_g | third_g));

  const __m512 f1 = pick(first_r, first_g, tr, tg, tb);
  const __m512 f2 = pick(second_r, second_g, tr, tg, tb);
  const __m512 f3 = pick(third_r, third_g, tr, tg, tb);
  const __m512i step_first = pick(first_r, first_g, lattice[0].step, lattice[1].step, lattice[2].step);
  const __m512i step_second = pick(second_r, second_g, lattice[0].step, lattice[1].step, lattice[2].step);

  const __m512i a = _mm512_add_epi32(c000, step_first);
  const __m512i bb = _mm512_add_epi32(a, step_second);
  _mm512_store_si512(out.offset[0], c000);
  _mm512_store_si512(out.offset[1], a);
  _mm512_store_si512(out.offset[2], bb);
  // The offsets are read back from memory, one load each, where the compiler would otherwise take
  // them out of the registers at three instructions each.
  asm("" : "+m"(out.offset));
  out.weight[0] = _mm512_sub_ps(_mm512_set1_ps(1.0f), f1);
  out.weight[1] = _mm512_sub_ps(f1, f2);
  out.weight[2] = _mm512_sub_ps(f2, f3);
  out.weight[3] = f3;
}

// The nodes at four byte offsets, one to a 128-bit block.
[[MORVALEN_WIDE_VECTORS]] inline __m512 load_nodes(const std::byte* data, const std::int32_t (&at)[4],
                                                   std::false_type half) {
  const __m256 low = load_nodes(data, at[0], at[1], half), high = load_nodes(data, at[2], at[3], half);
  return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}
[[MORVALEN_WIDE_VECTORS]] inline __m512 load_nodes(const std::byte* data, const std::int32_t (&at)[4],
                                                   std::true_type /*half*/) {
  // Each pair in one load and one load into the upper half.
  const auto pair = [](const std::byte* low, const std::byte* high) {
    const __m128 first = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)));
    return _mm_castps_si128(_mm_loadh_pi(first, reinterpret_cast<const __m64*>(high)));
  };
  const __m128i low = pair(data + at[0], data + at[1]);
  const __m128i high = pair(data + at[2], data + at[3]);
  return _mm512_maskz_cvtph_ps(fast::every_lane, _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1));
}

// Texels 4Q to 4Q + 3 of the sixteen at `texels` looked up in each of N LUTs into out[k] (which
// may be `texels`: the colours of all sixteen are in `corners` already, and alpha is read before
// the first write).
template <bool Half, std::size_t N, int Q>
[[MORVALEN_WIDE_VECTORS]] inline void quad(const WideCorners& corners, const Nodes<N>& nodes, std::size_t far,
                                           const float4* texels, float4* const* out) {
  using fast::every_lane;
  constexpr int spread = _MM_SHUFFLE(Q, Q, Q, Q);
  const __m512 weight[4] = {_mm512_maskz_permute_ps(every_lane, corners.weight[0], spread),
                            _mm512_maskz_permute_ps(every_lane, corners.weight[1], spread),
                            _mm512_maskz_permute_ps(every_lane, corners.weight[2], spread),
                            _mm512_maskz_permute_ps(every_lane, corners.weight[3], spread)};
  std::int32_t at[3][4];
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) at[c][i] = corners.offset[c][4 * i + Q];
  }
  const std::integral_constant<bool, Half> half;
  const __m512 source = _mm512_loadu_ps(&texels[4 * Q].x);
  for (std::size_t k = 0; k < N; ++k) {
    const std::byte* data = nodes.base[k];
    __m512 sum = _mm512_mul_ps(load_nodes(data, at[0], half), weight[0]);
    sum = _mm512_add_ps(sum, _mm512_mul_ps(load_nodes(data, at[1], half), weight[1]));
    sum = _mm512_add_ps(sum, _mm512_mul_ps(load_nodes(data, at[2], half), weight[2]));
    sum = _mm512_add_ps(sum, _mm512_mul_ps(load_nodes(data + far, at[0], half), weight[3]));
    _mm512_storeu_ps(&out[k][4 * Q].x, _mm512_mask_blend_ps(0x8888, sum, source));
  }
}

// The two nodes of a paired lattice (pair_nodes()) at each of two byte offsets, as
// [first at `low` | second at `low` | first at `high` | second at `high`].
[[MORVALEN_WIDE_VECTORS]] inline __m512 load_node_pairs(const std::byte* data, std::int32_t low, std::int32_t high,
                                                        std::true_type /*half*/) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + low));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + high));
  return _mm512_maskz_cvtph_ps(fast::every_lane, _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1));
}
[[MORVALEN_WIDE_VECTORS]] inline __m512 load_node_pairs(const std::byte* data, std::int32_t low, std::int32_t high,
                                                        std::false_type /*half*/) {
  const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(data + low));
  const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(data + high));
  return _mm512_insertf32x8(_mm512_castps256_ps512(a), b, 1);
}

// The weighted sum of the four corners of texels i and i + 1 (byte offsets at[corner][texel]) in
// both LUTs of a paired lattice.
template <typename Half>
[[MORVALEN_WIDE_VECTORS]] inline __m512 weighted_pairs(const std::byte* data, std::size_t far,
                                                       const std::int32_t (&at)[3][4], int i, const __m512 (&weight)[4],
                                                       Half half) {
  __m512 sum = _mm512_mul_ps(load_node_pairs(data, at[0][i], at[0][i + 1], half), weight[0]);
  sum = _mm512_add_ps(sum, _mm512_mul_ps(load_node_pairs(data, at[1][i], at[1][i + 1], half), weight[1]));
  sum = _mm512_add_ps(sum, _mm512_mul_ps(load_node_pairs(data, at[2][i], at[2][i + 1], half), weight[2]));
  return _mm512_add_ps(sum, _mm512_mul_ps(load_node_pairs(data + far, at[0][i], at[0][i + 1], half), weight[3]));
}

// quad() for the two LUTs of a paired lattice: each corner's two nodes come in one load, and two
// texels' nodes of both LUTs are weighted in one register (texels 4Q, 4Q + 1 in the first, the
// next two in the second), each product and sum that of quad() in its lane.
template <bool Half, int Q>
[[MORVALEN_WIDE_VECTORS]] inline void pair_quad(const WideCorners& corners, const Nodes<2>& nodes, std::size_t far,
                                                const float4* texels, float4* const* out) {
  using fast::every_lane;
  constexpr int spread = _MM_SHUFFLE(Q, Q, Q, Q);
  // Block i of a spread weight holds texel i's weight: blocks [0 0 1 1] and [2 2 3 3] of it.
  __m512 first_two[4], last_two[4];
  for (int c = 0; c < 4; ++c) {
    const __m512 weight = _mm512_maskz_permute_ps(every_lane, corners.weight[c], spread);
    first_two[c] = _mm512_maskz_shuffle_f32x4(every_lane, weight, weight, _MM_SHUFFLE(1, 1, 0, 0));
    last_two[c] = _mm512_maskz_shuffle_f32x4(every_lane, weight, weight, _MM_SHUFFLE(3, 3, 2, 2));
  }
  std::int32_t at[3][4];
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) at[c][i] = corners.offset[c][4 * i + Q];
  }
  const std::integral_constant<bool, Half> half;
  const std::byte* data = nodes.base[0];
  const __m512 source = _mm512_loadu_ps(&texels[4 * Q].x);
  const __m512 first = weighted_pairs(data, far, at, 0, first_two, half);
  const __m512 last = weighted_pairs(data, far, at, 2, last_two, half);
  const __m512 responses[2] = {_mm512_maskz_shuffle_f32x4(every_lane, first, last, _MM_SHUFFLE(2, 0, 2, 0)),
                               _mm512_maskz_shuffle_f32x4(every_lane, first, last, _MM_SHUFFLE(3, 1, 3, 1))};
  for (int k = 0; k < 2; ++k) _mm512_storeu_ps(&out[k][4 * Q].x, _mm512_mask_blend_ps(0x8888, responses[k], source));
}

// lut3d_rows_eights() sixteen texels at a time, the last fewer than sixteen by eights; the two
// LUTs of a paired lattice (`Paired`) by pair_quad().
template <bool Half, std::size_t N, bool Paired = false>
[[MORVALEN_WIDE_VECTORS, gnu::noipa]] void lut3d_rows_sixteens(const Nodes<N>& nodes, const float4* texels,
                                                               float4* const* out, std::size_t count) {
  WideLattice lattice[3];
  for (int k = 0; k < 3; ++k) lattice[k] = widened(lattice_of(nodes.shape, k));
  const std::size_t far = far_corner(nodes.shape);
  WideCorners corners;
  const std::size_t whole = count - count % 16;
  for (std::size_t i0 = 0; i0 < whole; i0 += 16) {
    corners_of(texels + i0, lattice, corners);
    float4* at[N];
    for (std::size_t k = 0; k < N; ++k) at[k] = out[k] + i0;
    if constexpr (Paired) {
      pair_quad<Half, 0>(corners, nodes, far, texels + i0, at);
      pair_quad<Half, 1>(corners, nodes, far, texels + i0, at);
      pair_quad<Half, 2>(corners, nodes, far, texels + i0, at);
      pair_quad<Half, 3>(corners, nodes, far, texels + i0, at);
    } else {
      quad<Half, N, 0>(corners, nodes, far, texels + i0, at);
      quad<Half, N, 1>(corners, nodes, far, texels + i0, at);
      quad<Half, N, 2>(corners, nodes, far, texels + i0, at);
      quad<Half, N, 3>(corners, nodes, far, texels + i0, at);
    }
  }
  if (whole == count) return;
  float4* rest[N];
  for (std::size_t k = 0; k < N; ++k) rest[k] = out[k] + whole;
  lut3d_rows_eights<Half, N>(nodes, texels + whole, rest, count - whole);
}

// Whether the row form of eights takes the LUT: half or float texels, byte offsets within 32 bits.
bool by_eights(const Texture& lut) {
  const bool small = lut.bytes_per_image() * lut.depth() < (std::size_t{1} << 31);
  return small && (lut.format() == PixelFormat::rgba16_float || lut.format() == PixelFormat::rgba32_float);
}

bool same_shape(const Texture& a, const Texture& b) {
  return a.same_size(b) && a.format() == b.format() && a.bytes_per_row() == b.bytes_per_row() &&
         a.bytes_per_image() == b.bytes_per_image();
}

template <std::size_t N, bool Paired = false>
void lut3d_rows(const Nodes<N>& nodes, const float4* texels, float4* const (&out)[N], std::size_t count, bool wide) {
  const bool half = nodes.lut[0]->format() == PixelFormat::rgba16_float;
  if (wide) {
    return half ? lut3d_rows_sixteens<true, N, Paired>(nodes, texels, out, count)
                : lut3d_rows_sixteens<false, N, Paired>(nodes, texels, out, count);
  }
  return half ? lut3d_rows_eights<true, N>(nodes, texels, out, count)
              : lut3d_rows_eights<false, N>(nodes, texels, out, count);
}

template <std::size_t N>
void lut3d_rows(const Texture* const (&luts)[N], const float4* texels, float4* const (&out)[N], std::size_t count,
                bool wide) {
  lut3d_rows(nodes_of(luts), texels, out, count, wide);
}

template <std::size_t N>
void lut3d_rows(const Texture* const (&luts)[N], const float4* texels, float4* const (&out)[N], std::size_t count) {
  lut3d_rows(luts, texels, out, count, fast::wide_vectors());
}

// Whether `pair` holds `first` and `second` node by node (pair_nodes()), which the row form
// of eights takes.
bool holds_pair(const Texture& pair, const Texture& first, const Texture& second) {
  return by_eights(pair) && same_shape(first, second) && pair.format() == first.format() &&
         pair.width() == 2 * std::size_t{first.width()} && pair.height() == first.height() &&
         pair.depth() == first.depth();
}

// The two LUTs read from their paired lattice: node (r, g, b) of the first at texel (2r, g, b),
// of the second at the texel after it.
Nodes<2> pair_nodes(const Texture& pair, const Texture& first, const Texture& second) {
  const std::size_t texel = pair.bytes_per_texel();
  return {{{first.width(), pair.height(), pair.depth()}, {2 * texel, pair.bytes_per_row(), pair.bytes_per_image()}},
          {pair.data(), pair.data() + texel},
          {&first, &second}};
}

}  // namespace

namespace detail {

void lookup_lut3d_rows_as(VectorWidth width, const Texture& first, const Texture* second, const float4* texels,
                          float4* first_out, float4* second_out, std::size_t count) {
  const bool wide = width == VectorWidth::wide;
  if (second == nullptr) {
    const Texture* const luts[1] = {&first};
    float4* const out[1] = {first_out};
    return lut3d_rows(luts, texels, out, count, wide);
  }
  const Texture* const luts[2] = {&first, second};
  float4* const out[2] = {first_out, second_out};
  lut3d_rows(luts, texels, out, count, wide);
}

void lookup_lut3d_pair_as(VectorWidth width, const Texture& pair, const Texture& first, const Texture& second,
                          const float4* texels, float4* first_out, float4* second_out, std::size_t count) {
  float4* const out[2] = {first_out, second_out};
  lut3d_rows<2, true>(pair_nodes(pair, first, second), texels, out, count, width == VectorWidth::wide);
}

}  // namespace detail

void lookup_lut3d_row(const Texture& lut, float4* texels, std::size_t count) {
  if (!by_eights(lut)) return lut3d_row_each(lut, texels, count);
  const Texture* const luts[1] = {&lut};
  float4* const out[1] = {texels};
  lut3d_rows(luts, texels, out, count);
}

void lookup_lut3d_row(const Texture& lut, const float4* texels, float4* out, std::size_t count) {
  if (!by_eights(lut)) {
    std::copy(texels, texels + count, out);
    return lut3d_row_each(lut, out, count);
  }
  const Texture* const luts[1] = {&lut};
  float4* const outs[1] = {out};
  lut3d_rows(luts, texels, outs, count);
}

void lookup_lut3d_rows(const Texture& first, const Texture& second, const float4* texels, float4* first_out,
                       float4* second_out, std::size_t count) {
  if (by_eights(first) && same_shape(first, second)) {
    const Texture* const luts[2] = {&first, &second};
    float4* const out[2] = {first_out, second_out};
    return lut3d_rows(luts, texels, out, count);
  }
  // An output in place is looked up after the other has read the colours.
  const bool first_last = first_out == texels;
  for (const auto& [lut, out] : first_last ? std::array{std::pair{&second, second_out}, std::pair{&first, first_out}}
                                           : std::array{std::pair{&first, first_out}, std::pair{&second, second_out}}) {
    if (out != texels) std::copy(texels, texels + count, out);
    lookup_lut3d_row(*lut, out, count);
  }
}

void lookup_lut3d_pair(const Texture& pair, const Texture& first, const Texture& second, const float4* texels,
                       float4* first_out, float4* second_out, std::size_t count) {
  if (!holds_pair(pair, first, second)) return lookup_lut3d_rows(first, second, texels, first_out, second_out, count);
  float4* const out[2] = {first_out, second_out};
  lut3d_rows<2, true>(pair_nodes(pair, first, second), texels, out, count, fast::wide_vectors());
}

}  // namespace morvalen::shaders
