// The row form of the tetrahedral 3D LUT look-up, eight texels at a time: the lattice cells,
// fractions and tetrahedra of eight colours are found in AVX2 registers, then each texel's four
// corners are read and weighted. The arithmetic is that of tetrahedral() step for step (no
// fused multiply-add), so the row form gives the same bits as the look-up of one colour.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "shaders/runtime/Sampler.h"

namespace morvalen::shaders {

namespace {

// The corners of eight colours: byte offsets of c000, A and B in the LUT, lane by lane, and the
// weights of c000, A, B and c111 (1 − f1, f1 − f2, f2 − f3, f3) in the same lanes. c111 lies a
// fixed distance past c000 (one step along every axis), whatever the tetrahedron.
struct Corners {
  alignas(32) std::int32_t offset[3][8];
  __m256 weight[4];
};

// The split below puts texels 0, 2, 4, 6 of the eight in lanes 0 to 3 and texels 1, 3, 5, 7 in
// lanes 4 to 7.
struct Lattice {
  __m256 last;       // size − 1 per axis, as float
  __m256i last_low;  // size − 2 per axis (the highest lower node)
  __m256i stride;    // bytes between nodes, per axis
  __m256i step;      // bytes from the lower to the upper node: the stride, 0 for an axis of one node
};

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
  const auto* values = reinterpret_cast<const float*>(texels);
  const __m256 t01 = _mm256_loadu_ps(values), t23 = _mm256_loadu_ps(values + 8);
  const __m256 t45 = _mm256_loadu_ps(values + 16), t67 = _mm256_loadu_ps(values + 24);
  // r0 r2 g0 g2 | r1 r3 g1 g3, and b0 b2 a0 a2 | b1 b3 a1 a3; the same for texels 4 to 7.
  const __m256 rg_low = _mm256_unpacklo_ps(t01, t23), ba_low = _mm256_unpackhi_ps(t01, t23);
  const __m256 rg_high = _mm256_unpacklo_ps(t45, t67), ba_high = _mm256_unpackhi_ps(t45, t67);
  const __m256 r = _mm256_shuffle_ps(rg_low, rg_high, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 g = _mm256_shuffle_ps(rg_low, rg_high, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 b = _mm256_shuffle_ps(ba_low, ba_high, _MM_SHUFFLE(1, 0, 1, 0));

  __m256i off_r, off_g, off_b;
  __m256 tr, tg, tb;
  axis(r, lattice[0], off_r, tr);
  axis(g, lattice[1], off_g, tg);
  axis(b, lattice[2], off_b, tb);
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
void lut3d_rows_eights(const Texture* const (&luts)[N], const float4* texels, float4* const (&out)[N],
                       std::size_t count) {
  const Texture& shape = *luts[0];
  const std::uint32_t size[3] = {shape.width(), shape.height(), shape.depth()};
  const std::size_t stride[3] = {shape.bytes_per_texel(), shape.bytes_per_row(), shape.bytes_per_image()};
  Lattice lattice[3];
  for (int k = 0; k < 3; ++k) {
    const bool single = size[k] <= 1;
    lattice[k] = {_mm256_set1_ps(single ? 0.0f : static_cast<float>(size[k] - 1)),
                  _mm256_set1_epi32(single ? 0 : static_cast<int>(size[k] - 2)),
                  _mm256_set1_epi32(static_cast<int>(stride[k])),
                  _mm256_set1_epi32(single ? 0 : static_cast<int>(stride[k]))};
  }
  const std::integral_constant<bool, Half> half;
  // From c000 to c111: one step along each axis.
  std::size_t far = 0;
  for (int k = 0; k < 3; ++k) far += size[k] <= 1 ? 0 : stride[k];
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
        const std::byte* data = luts[k]->data();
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
      lut3d_row_each(*luts[k], out[k] + whole, count - whole);
    }
  }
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

template <std::size_t N>
void lut3d_rows(const Texture* const (&luts)[N], const float4* texels, float4* const (&out)[N], std::size_t count) {
  if (luts[0]->format() == PixelFormat::rgba16_float) {
    lut3d_rows_eights<true>(luts, texels, out, count);
  } else {
    lut3d_rows_eights<false>(luts, texels, out, count);
  }
}

}  // namespace

void lookup_lut3d_row(const Texture& lut, float4* texels, std::size_t count) {
  if (!by_eights(lut)) return lut3d_row_each(lut, texels, count);
  const Texture* const luts[1] = {&lut};
  float4* const out[1] = {texels};
  lut3d_rows(luts, texels, out, count);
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

}  // namespace morvalen::shaders
