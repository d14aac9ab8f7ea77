#pragma once

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "shaders/kernels/common/LaneGroups.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Lanes.h"
#include "shaders/runtime/Vector.h"

// Eight texels at a time as four planes, one register per component, for the look functions
// that work on light: no lane is spent on an alpha that only passes through, and the arithmetic
// of a texel is the float4 form's, in the same order, eight texels per instruction. Rows of half
// floats run in AVX-512 where the processor has it (transform_halves_wide), sixteen texels a step
// held in registers from the read to the write, with the same results; a step written for both
// widths (a template on the planes, with the operations of shaders/runtime/Lanes.h) takes all
// sixteen at once, and 16·N as a group of N registers (shaders/kernels/common/LaneGroups.h)
// where the row has them.
namespace morvalen::shaders::planes {

// The red, green, blue and alpha planes of eight texels, and of sixteen for steps that take both.
struct Planes {
  __m256 r, g, b, a;
};

struct WidePlanes {
  __m512 r, g, b, a;
};

// 16·N texels, for steps that take them (see shaders/kernels/common/LaneGroups.h).
template <std::size_t N>
struct GroupPlanes {
  lanes::Group<N> r, g, b, a;
};

// The red, green, blue and alpha of up to `capacity` texels, component by component, with room to
// round a run up to a multiple of eight.
template <std::size_t capacity>
struct Block {
  static_assert(capacity % 8 == 0);
  alignas(32) float r[capacity];
  alignas(32) float g[capacity];
  alignas(32) float b[capacity];
  alignas(32) float a[capacity];

  Planes load(std::size_t i) const {
    return {_mm256_load_ps(r + i), _mm256_load_ps(g + i), _mm256_load_ps(b + i), _mm256_load_ps(a + i)};
  }
  void store(std::size_t i, const Planes& p) {
    _mm256_store_ps(r + i, p.r);
    _mm256_store_ps(g + i, p.g);
    _mm256_store_ps(b + i, p.b);
    _mm256_store_ps(a + i, p.a);
  }
  // Texels from `count` up to the next multiple of eight set to 0, so that a step over them
  // computes on defined values.
  void pad(std::size_t count) {
    for (std::size_t i = count; i % 8 != 0; ++i) r[i] = g[i] = b[i] = a[i] = 0.0f;
  }
};

// dot(rgb, w) of each texel.
template <typename P>
inline auto dot3(const P& p, float3 w) {
  using V = decltype(p.r);
  const V rg = p.r * lanes::splat<V>(w.x) + p.g * lanes::splat<V>(w.y);
  return rg + p.b * lanes::splat<V>(w.z);
}

// `step(planes)` over the first `count` texels of `block`, eight at a time, in place; a last run
// of fewer than eight goes through zeroed texels.
template <std::size_t capacity, typename Step>
void for_each_eight(Block<capacity>& block, std::size_t count, const Step& step) {
  block.pad(count);
  for (std::size_t i = 0; i < count; i += 8) {
    Planes p = block.load(i);
    step(p);
    block.store(i, p);
  }
}

// Eight texels of half floats interleaved from four planes of eight halves.
inline void store_interleaved(std::byte* target, __m128i r, __m128i g, __m128i b, __m128i a) {
  const __m128i rg_low = _mm_unpacklo_epi16(r, g);
  const __m128i rg_high = _mm_unpackhi_epi16(r, g);
  const __m128i ba_low = _mm_unpacklo_epi16(b, a);
  const __m128i ba_high = _mm_unpackhi_epi16(b, a);
  auto* out = reinterpret_cast<__m128i*>(target);
  _mm_storeu_si128(out, _mm_unpacklo_epi32(rg_low, ba_low));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(rg_low, ba_low));
  _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(rg_high, ba_high));
  _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(rg_high, ba_high));
}

// Eight whole texels of half floats ([r g b a] each) as light: red, green and blue by look-up in
// `light` (working_space::detail::half_light()), alpha converted. One scalar look-up per
// component runs far faster than a gather here.
inline Planes decode_eight(const float* light, const std::byte* halves) {
  const auto* h = reinterpret_cast<const std::uint16_t*>(halves);
  const auto looked_up = [light, h](int c) {
    return _mm256_setr_ps(light[h[c]], light[h[c + 4]], light[h[c + 8]], light[h[c + 12]], light[h[c + 16]],
                          light[h[c + 20]], light[h[c + 24]], light[h[c + 28]]);
  };
  const __m128i alpha = _mm_setr_epi16(static_cast<short>(h[3]), static_cast<short>(h[7]), static_cast<short>(h[11]),
                                       static_cast<short>(h[15]), static_cast<short>(h[19]), static_cast<short>(h[23]),
                                       static_cast<short>(h[27]), static_cast<short>(h[31]));
  return {looked_up(0), looked_up(1), looked_up(2), _mm256_cvtph_ps(alpha)};
}

// Eight texels of light encoded and stored as half floats; alpha is stored as it is.
inline void encode_eight(std::byte* halves, const Planes& p) {
  store_interleaved(halves, working_space::encode_to_halves(p.r), working_space::encode_to_halves(p.g),
                    working_space::encode_to_halves(p.b), _mm256_cvtps_ph(p.a, _MM_FROUND_TO_NEAREST_INT));
}

// Eight texels of half floats (64 bytes) as planes of their stored values, the texels in the
// order [0 2 4 6 | 1 3 5 7], which store_halves takes back.
inline Planes load_halves(const std::byte* halves) {
  const auto pair = [halves](int k) {
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(halves + 16 * k)));
  };
  const __m256 t01 = pair(0), t23 = pair(1), t45 = pair(2), t67 = pair(3);
  // [r0 r2 g0 g2 | r1 r3 g1 g3] and so on.
  const __m256 rg_low = _mm256_unpacklo_ps(t01, t23), ba_low = _mm256_unpackhi_ps(t01, t23);
  const __m256 rg_high = _mm256_unpacklo_ps(t45, t67), ba_high = _mm256_unpackhi_ps(t45, t67);
  return {_mm256_shuffle_ps(rg_low, rg_high, 0x44), _mm256_shuffle_ps(rg_low, rg_high, 0xee),
          _mm256_shuffle_ps(ba_low, ba_high, 0x44), _mm256_shuffle_ps(ba_low, ba_high, 0xee)};
}

// Eight texels given as load_halves gives them, rounded and stored as half floats.
inline void store_halves(std::byte* halves, const Planes& p) {
  const __m256 rg_low = _mm256_shuffle_ps(p.r, p.g, 0x44), rg_high = _mm256_shuffle_ps(p.r, p.g, 0xee);
  const __m256 ba_low = _mm256_shuffle_ps(p.b, p.a, 0x44), ba_high = _mm256_shuffle_ps(p.b, p.a, 0xee);
  // [r0 b0 r2 b2 | r1 b1 r3 b3] with [g0 a0 g2 a2 | g1 a1 g3 a3] give texels 0 and 1, 2 and 3.
  const __m256 rb_low = _mm256_unpacklo_ps(rg_low, ba_low), ga_low = _mm256_unpackhi_ps(rg_low, ba_low);
  const __m256 rb_high = _mm256_unpacklo_ps(rg_high, ba_high), ga_high = _mm256_unpackhi_ps(rg_high, ba_high);
  const auto store = [halves](int k, __m256 texels) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves + 16 * k), _mm256_cvtps_ph(texels, _MM_FROUND_TO_NEAREST_INT));
  };
  store(0, _mm256_unpacklo_ps(rb_low, ga_low));
  store(1, _mm256_unpackhi_ps(rb_low, ga_low));
  store(2, _mm256_unpacklo_ps(rb_high, ga_high));
  store(3, _mm256_unpackhi_ps(rb_high, ga_high));
}

// `run(inputs, to)` over `count` texels of half floats in runs of eight: `inputs` points at the
// run's 64 bytes of each row of `from`, `to` at the 64 bytes it writes (which may be those of an
// input). A last run of fewer than eight reads zero-padded copies and writes only its own texels.
template <std::size_t rows, typename Run>
void for_each_run_of_eight(const std::array<const std::byte*, rows>& from, std::byte* to, std::size_t count,
                           const Run& run) {
  const auto at = [&from](std::size_t i) {
    std::array<const std::byte*, rows> inputs;
    for (std::size_t k = 0; k < rows; ++k) inputs[k] = from[k] + 8 * i;
    return inputs;
  };
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) run(at(i), to + 8 * i);
  if (i == count) return;
  alignas(16) std::byte padded[rows][64] = {};
  std::array<const std::byte*, rows> inputs;
  for (std::size_t k = 0; k < rows; ++k) {
    std::memcpy(padded[k], from[k] + 8 * i, 8 * (count - i));
    inputs[k] = padded[k];
  }
  alignas(16) std::byte last[64];
  run(inputs, last);
  std::memcpy(to + 8 * i, last, 8 * (count - i));
}

// `step(planes)` over `count` texels of half floats from `from` into `to` (which may be `from`), on
// the stored values, eight texels at a time; a last run of fewer than eight goes through zeroed
// texels.
template <typename Step>
void transform_stored_halves(const std::byte* from, std::byte* to, std::size_t count, const Step& step) {
  for_each_run_of_eight<1>({from}, to, count, [&step](const std::array<const std::byte*, 1>& in, std::byte* out) {
    Planes p = load_halves(in[0]);
    step(p);
    store_halves(out, p);
  });
}

// `step(planes)` over `count` texels of float4, in place.
template <typename Step>
void for_each_eight_texels(float4* texels, std::size_t count, const Step& step) {
  constexpr std::size_t run = 64;
  Block<run> block;
  for (std::size_t x0 = 0; x0 < count; x0 += run) {
    const std::size_t n = count - x0 < run ? count - x0 : run;
    for (std::size_t i = 0; i < n; ++i) {
      const float4 t = texels[x0 + i];
      block.r[i] = t.x, block.g[i] = t.y, block.b[i] = t.z, block.a[i] = t.w;
    }
    for_each_eight(block, n, step);
    for (std::size_t i = 0; i < n; ++i) texels[x0 + i] = {block.r[i], block.g[i], block.b[i], block.a[i]};
  }
}

// `step(planes)` over `count` texels of half floats from `from` into `to` (which may be `from`), as
// light: eight texels at a time decoded by look-up, stepped, encoded and written; a last run of
// fewer than eight goes through zeroed texels.
template <typename Step>
void transform_halves(const float* light, const std::byte* from, std::byte* to, std::size_t count, const Step& step) {
  for_each_run_of_eight<1>({from}, to, count,
                           [light, &step](const std::array<const std::byte*, 1>& in, std::byte* out) {
                             Planes p = decode_eight(light, in[0]);
                             step(p);
                             encode_eight(out, p);
                           });
}

// The same with a second row of half floats, `beside`: `step(planes, other)` gets eight texels of
// `from` and the eight of `beside` at the same place, both as light.
template <typename Step>
void transform_halves_with(const float* light, const std::byte* from, const std::byte* beside, std::byte* to,
                           std::size_t count, const Step& step) {
  for_each_run_of_eight<2>({from, beside}, to, count,
                           [light, &step](const std::array<const std::byte*, 2>& in, std::byte* out) {
                             Planes p = decode_eight(light, in[0]);
                             step(p, decode_eight(light, in[1]));
                             encode_eight(out, p);
                           });
}

namespace detail {

// The two halves of a register. GCC 12 writes the plain casts with an undefined register that
// it warns of; these forms compile to the same instructions.
[[MORVALEN_WIDE_VECTORS]] inline __m256 lower(__m512 v) { return _mm512_maskz_extractf32x8_ps(0xff, v, 0); }
[[MORVALEN_WIDE_VECTORS]] inline __m256 upper(__m512 v) { return _mm512_maskz_extractf32x8_ps(0xff, v, 1); }

[[MORVALEN_WIDE_VECTORS]] inline Planes lower_eight(const WidePlanes& p) {
  return {lower(p.r), lower(p.g), lower(p.b), lower(p.a)};
}

[[MORVALEN_WIDE_VECTORS]] inline Planes upper_eight(const WidePlanes& p) {
  return {upper(p.r), upper(p.g), upper(p.b), upper(p.a)};
}

[[MORVALEN_WIDE_VECTORS]] inline __m512 joined(__m256 lower, __m256 upper) {
  return _mm512_insertf32x8(_mm512_castps256_ps512(lower), upper, 1);
}

[[MORVALEN_WIDE_VECTORS]] inline WidePlanes joined(const Planes& lower, const Planes& upper) {
  return {joined(lower.r, upper.r), joined(lower.g, upper.g), joined(lower.b, upper.b), joined(lower.a, upper.a)};
}

// The halves of up to sixteen texels: the first eight texels' words under mask `low`, the last
// eight's under `high` (texels outside the masks are never written). A whole run of sixteen is
// loaded and stored without masks: masked loads and stores of words cost several times a plain
// one on some processors, and the steps below see a whole run as a constant, so its test folds.
struct Sixteen {
  __mmask32 low, high;

  bool whole() const { return low == ~__mmask32{0} && high == ~__mmask32{0}; }
};

inline Sixteen sixteen(std::size_t count) {
  const auto words = [](std::size_t texels) {
    return texels >= 8 ? ~__mmask32{0} : static_cast<__mmask32>((1u << (4 * texels)) - 1u);
  };
  return {words(count), words(count > 8 ? count - 8 : 0)};
}

[[MORVALEN_WIDE_VECTORS]] inline __m256i encoded_halves(__m512 light) {
  return _mm512_maskz_cvtps_ph(fast::every_lane, working_space::encode_fast(light), _MM_FROUND_TO_NEAREST_INT);
}

[[MORVALEN_WIDE_VECTORS]] inline __m256i rounded_halves(__m512 values) {
  return _mm512_maskz_cvtps_ph(fast::every_lane, values, _MM_FROUND_TO_NEAREST_INT);
}

[[MORVALEN_WIDE_VECTORS]] inline __m512i joined(__m256i lower, __m256i upper) {
  return _mm512_maskz_inserti64x4(0xff, _mm512_castsi256_si512(lower), upper, 1);
}

// Sixteen texels of half floats stored under the masks of `run` from their red, green, blue and
// alpha planes.
[[MORVALEN_WIDE_VECTORS]] inline void store_sixteen(std::byte* halves, __m256i r, __m256i g, __m256i b, __m256i a,
                                                    Sixteen run) {
  const __m512i rg = joined(r, g);
  const __m512i ba = joined(b, a);
  // Word 4t + c of the texels takes word t of plane c (red and green in `rg`, blue and alpha in `ba`).
  const __m512i first = _mm512_set_epi16(55, 39, 23, 7, 54, 38, 22, 6, 53, 37, 21, 5, 52, 36, 20, 4, 51, 35, 19, 3, 50,
                                         34, 18, 2, 49, 33, 17, 1, 48, 32, 16, 0);
  const __m512i eight = _mm512_set1_epi16(8);
  const __m512i low = _mm512_permutex2var_epi16(rg, first, ba);
  const __m512i high = _mm512_permutex2var_epi16(rg, _mm512_add_epi16(first, eight), ba);
  if (run.whole()) {
    _mm512_storeu_si512(halves, low);
    _mm512_storeu_si512(halves + 64, high);
  } else {
    _mm512_mask_storeu_epi16(halves, run.low, low);
    _mm512_mask_storeu_epi16(halves + 64, run.high, high);
  }
}

// Sixteen texels of light encoded and stored as half floats under the masks of `run`; alpha is
// stored as it is.
[[MORVALEN_WIDE_VECTORS]] inline void encode_sixteen(std::byte* halves, const WidePlanes& p, Sixteen run) {
  store_sixteen(halves, encoded_halves(p.r), encoded_halves(p.g), encoded_halves(p.b), rounded_halves(p.a), run);
}

// Sixteen texels of half floats as planes of their stored values; the texels outside the masks of
// `run` are read as zeros (and never read from memory).
[[MORVALEN_WIDE_VECTORS]] inline WidePlanes load_sixteen(const std::byte* halves, Sixteen run) {
  const bool whole = run.whole();
  const __m512i first = whole ? _mm512_loadu_si512(halves) : _mm512_maskz_loadu_epi16(run.low, halves);
  const __m512i second = whole ? _mm512_loadu_si512(halves + 64) : _mm512_maskz_loadu_epi16(run.high, halves + 64);
  // Words c, c + 4, ..., c + 60 of the texels, planes red and green in `rg`, blue and alpha in `ba`.
  const __m512i red_green = _mm512_set_epi16(61, 57, 53, 49, 45, 41, 37, 33, 29, 25, 21, 17, 13, 9, 5, 1, 60, 56, 52,
                                             48, 44, 40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 0);
  const __m512i rg = _mm512_permutex2var_epi16(first, red_green, second);
  const __m512i ba = _mm512_permutex2var_epi16(first, _mm512_add_epi16(red_green, _mm512_set1_epi16(2)), second);
  const __m256i r = _mm512_maskz_extracti64x4_epi64(0xf, rg, 0), g = _mm512_maskz_extracti64x4_epi64(0xf, rg, 1);
  const __m256i b = _mm512_maskz_extracti64x4_epi64(0xf, ba, 0), a = _mm512_maskz_extracti64x4_epi64(0xf, ba, 1);
  return {_mm512_maskz_cvtph_ps(fast::every_lane, r), _mm512_maskz_cvtph_ps(fast::every_lane, g),
          _mm512_maskz_cvtph_ps(fast::every_lane, b), _mm512_maskz_cvtph_ps(fast::every_lane, a)};
}

// Sixteen texels given as load_sixteen gives them, rounded and stored as half floats under the
// masks of `run`.
[[MORVALEN_WIDE_VECTORS]] inline void store_stored_sixteen(std::byte* halves, const WidePlanes& p, Sixteen run) {
  store_sixteen(halves, rounded_halves(p.r), rounded_halves(p.g), rounded_halves(p.b), rounded_halves(p.a), run);
}

// `step(planes)` on sixteen texels at once where the step takes them, else on their two runs of
// eight.
template <typename Step>
[[MORVALEN_WIDE_VECTORS]] inline void step_sixteen(WidePlanes& p, const Step& step) {
  if constexpr (std::is_invocable_v<const Step&, WidePlanes&>) {
    step(p);
  } else {
    Planes lower = lower_eight(p);
    Planes upper = upper_eight(p);
    step(lower);
    step(upper);
    p = joined(lower, upper);
  }
}

// `step(planes, other)` the same way.
template <typename Step>
[[MORVALEN_WIDE_VECTORS]] inline void step_sixteen(WidePlanes& p, const WidePlanes& other, const Step& step) {
  if constexpr (std::is_invocable_v<const Step&, WidePlanes&, const WidePlanes&>) {
    step(p, other);
  } else {
    Planes lower = lower_eight(p);
    Planes upper = upper_eight(p);
    step(lower, lower_eight(other));
    step(upper, upper_eight(other));
    p = joined(lower, upper);
  }
}

// Sixteen values of `light` at the halves h[0], h[4], ..., h[60].
[[MORVALEN_WIDE_VECTORS]] inline __m512 looked_up(const float* light, const std::uint16_t* h) {
  // Texels 4k to 4k + 3.
  const auto four = [&](int k) {
    const std::uint16_t* q = h + 16 * k;
    return _mm_setr_ps(light[q[0]], light[q[4]], light[q[8]], light[q[12]]);
  };
  const __m256 low = _mm256_set_m128(four(1), four(0));
  const __m256 high = _mm256_set_m128(four(3), four(2));
  return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}

// Sixteen whole texels of half floats as light: red, green and blue by look-up, alpha converted.
[[MORVALEN_WIDE_VECTORS]] inline WidePlanes decode_sixteen(const float* light, const std::byte* halves) {
  const auto* h = reinterpret_cast<const std::uint16_t*>(halves);
  const __m512i first = _mm512_loadu_si512(halves);
  const __m512i second = _mm512_loadu_si512(halves + 64);
  const __m512i alpha_words = _mm512_set_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 63, 59, 55, 51, 47, 43,
                                               39, 35, 31, 27, 23, 19, 15, 11, 7, 3);
  const __m512i alpha = _mm512_permutex2var_epi16(first, alpha_words, second);
  return {looked_up(light, h), looked_up(light, h + 1), looked_up(light, h + 2),
          _mm512_maskz_cvtph_ps(fast::every_lane, _mm512_maskz_extracti64x4_epi64(0xf, alpha, 0))};
}

// Up to sixteen texels as decode_sixteen gives them; those past `count` are zeros.
[[MORVALEN_WIDE_VECTORS]] inline WidePlanes decode_up_to_sixteen(const float* light, const std::byte* halves,
                                                                 std::size_t count) {
  if (count >= 16) return decode_sixteen(light, halves);
  alignas(64) std::byte whole[128] = {};
  std::memcpy(whole, halves, 8 * count);
  return decode_sixteen(light, whole);
}

// `group(i)` for the runs of 16·N texels from texel i, then `run(i, n)` for the runs of sixteen
// (n = 16) and for the last n < 16 texels: inlined, the whole runs get n as a constant, so that
// they are read and written without masks.
template <std::size_t N, typename GroupRun, typename Run>
[[MORVALEN_WIDE_VECTORS]] inline void for_each_sixteen(std::size_t count, const GroupRun& group, const Run& run) {
  std::size_t i = 0;
  for (; i + 16 * N <= count; i += 16 * N) group(i);
  for (; i + 16 <= count; i += 16) run(i, std::size_t{16});
  if (i < count) run(i, count - i);
}

// The loops over the registers of a group are unrolled by pragma: GCC keeps a loop with a body
// as large as a decode rolled, and the group's planes then go through memory.
template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline GroupPlanes<N> grouped(const WidePlanes (&p)[N]) {
  GroupPlanes<N> g;
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) g.r.v[k] = p[k].r, g.g.v[k] = p[k].g, g.b.v[k] = p[k].b, g.a.v[k] = p[k].a;
  return g;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline void ungrouped(const GroupPlanes<N>& g, WidePlanes (&p)[N]) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) p[k] = {g.r.v[k], g.g.v[k], g.b.v[k], g.a.v[k]};
}

// `step(planes)` on N runs of sixteen texels at once where the step takes them, else on each.
template <std::size_t N, typename Step>
[[MORVALEN_WIDE_VECTORS]] inline void step_group(WidePlanes (&p)[N], const Step& step) {
  if constexpr (std::is_invocable_v<const Step&, GroupPlanes<N>&>) {
    GroupPlanes<N> g = grouped(p);
    step(g);
    ungrouped(g, p);
  } else {
#pragma GCC unroll 16
    for (WidePlanes& planes : p) step_sixteen(planes, step);
  }
}

// `step(planes, other)` the same way.
template <std::size_t N, typename Step>
[[MORVALEN_WIDE_VECTORS]] inline void step_group(WidePlanes (&p)[N], const WidePlanes (&other)[N], const Step& step) {
  if constexpr (std::is_invocable_v<const Step&, GroupPlanes<N>&, const GroupPlanes<N>&>) {
    GroupPlanes<N> g = grouped(p);
    step(g, grouped(other));
    ungrouped(g, p);
  } else {
#pragma GCC unroll 16
    for (std::size_t k = 0; k < N; ++k) step_sixteen(p[k], other[k], step);
  }
}

// 16·N texels of `from` decoded, stepped, encoded and written at `to`.
template <std::size_t N, typename Step>
[[MORVALEN_WIDE_VECTORS]] inline void transform_group(const float* light, const std::byte* from, std::byte* to,
                                                      const Step& step) {
  WidePlanes p[N];
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) p[k] = decode_sixteen(light, from + 128 * k);
  step_group(p, step);
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) encode_sixteen(to + 128 * k, p[k], sixteen(16));
}

template <std::size_t N, typename Step>
[[MORVALEN_WIDE_VECTORS]] inline void transform_stored_group(const std::byte* from, std::byte* to, const Step& step) {
  WidePlanes p[N];
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) p[k] = load_sixteen(from + 128 * k, sixteen(16));
  step_group(p, step);
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) store_stored_sixteen(to + 128 * k, p[k], sixteen(16));
}

template <std::size_t N, typename Step>
[[MORVALEN_WIDE_VECTORS]] inline void transform_group_with(const float* light, const std::byte* from,
                                                           const std::byte* beside, std::byte* to, const Step& step) {
  WidePlanes p[N], other[N];
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) p[k] = decode_sixteen(light, from + 128 * k);
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) other[k] = decode_sixteen(light, beside + 128 * k);
  step_group(p, other, step);
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) encode_sixteen(to + 128 * k, p[k], sixteen(16));
}

// Up to sixteen texels of `from` decoded, stepped, encoded and written at `to`.
template <typename Step>
[[MORVALEN_WIDE_VECTORS]] inline void transform_sixteen(const float* light, const std::byte* from, std::byte* to,
                                                        std::size_t count, const Step& step) {
  WidePlanes p = decode_up_to_sixteen(light, from, count);
  step_sixteen(p, step);
  encode_sixteen(to, p, sixteen(count));
}

template <typename Step>
[[MORVALEN_WIDE_VECTORS]] inline void transform_stored_sixteen(const std::byte* from, std::byte* to, std::size_t count,
                                                               const Step& step) {
  const Sixteen run = sixteen(count);
  WidePlanes p = load_sixteen(from, run);
  step_sixteen(p, step);
  store_stored_sixteen(to, p, run);
}

template <typename Step>
[[MORVALEN_WIDE_VECTORS]] inline void transform_sixteen_with(const float* light, const std::byte* from,
                                                             const std::byte* beside, std::byte* to,
                                                             std::size_t count, const Step& step) {
  WidePlanes p = decode_up_to_sixteen(light, from, count);
  const WidePlanes q = decode_up_to_sixteen(light, beside, count);
  step_sixteen(p, q, step);
  encode_sixteen(to, p, sixteen(count));
}

}  // namespace detail

// transform_halves in AVX-512, with the same results: sixteen texels a step, decoded, stepped,
// encoded and written without going back to memory in between (a step that takes only eight
// texels runs on each half), and 16·`group` at once for a step that takes any planes (the
// longest chains of powers run fastest in groups of four registers, lighter steps in pairs,
// which keep all their values in registers). The step is copied, so that what it captures stays
// in registers (the rows written might otherwise alias it). Kept out of interprocedural
// optimisation like every AVX-512 function called from AVX2 code; flattened, because GCC does
// not inline the step, written for AVX2, into an AVX-512 function of its own accord.
template <std::size_t group = 2, typename Step>
[[MORVALEN_WIDE_VECTORS, gnu::noipa, gnu::flatten]] void transform_halves_wide(const float* light, const std::byte* from,
                                                                 std::byte* to, std::size_t count, const Step& step) {
  const auto own_step = step;
  detail::for_each_sixteen<group>(
      count, [&](std::size_t i) { detail::transform_group<group>(light, from + 8 * i, to + 8 * i, own_step); },
      [&](std::size_t i, std::size_t n) { detail::transform_sixteen(light, from + 8 * i, to + 8 * i, n, own_step); });
}

// transform_stored_halves in AVX-512, with the same results: sixteen texels a step, or 16·`group`.
template <std::size_t group = 2, typename Step>
[[MORVALEN_WIDE_VECTORS, gnu::noipa, gnu::flatten]] void transform_stored_halves_wide(const std::byte* from,
                                                                                     std::byte* to, std::size_t count,
                                                                                     const Step& step) {
  const auto own_step = step;
  detail::for_each_sixteen<group>(
      count, [&](std::size_t i) { detail::transform_stored_group<group>(from + 8 * i, to + 8 * i, own_step); },
      [&](std::size_t i, std::size_t n) { detail::transform_stored_sixteen(from + 8 * i, to + 8 * i, n, own_step); });
}

// transform_halves_with in AVX-512, with the same results.
template <std::size_t group = 2, typename Step>
[[MORVALEN_WIDE_VECTORS, gnu::noipa, gnu::flatten]] void transform_halves_with_wide(const float* light,
                                                                                   const std::byte* from,
                                                                                   const std::byte* beside,
                                                                                   std::byte* to, std::size_t count,
                                                                                   const Step& step) {
  const auto own_step = step;
  detail::for_each_sixteen<group>(
      count,
      [&](std::size_t i) {
        detail::transform_group_with<group>(light, from + 8 * i, beside + 8 * i, to + 8 * i, own_step);
      },
      [&](std::size_t i, std::size_t n) {
        detail::transform_sixteen_with(light, from + 8 * i, beside + 8 * i, to + 8 * i, n, own_step);
      });
}

}  // namespace morvalen::shaders::planes
