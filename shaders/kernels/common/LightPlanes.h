#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/Vector.h"

// Eight texels at a time as four planes, one register per component, for the look functions
// that work on light: no lane is spent on an alpha that only passes through, and the arithmetic
// of a texel is the float4 form's, in the same order, eight texels per instruction.
namespace morvalen::shaders::planes {

struct Planes {
  __m256 r, g, b, a;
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
inline __m256 dot3(const Planes& p, float3 w) {
  const __m256 rg = _mm256_add_ps(_mm256_mul_ps(p.r, _mm256_set1_ps(w.x)), _mm256_mul_ps(p.g, _mm256_set1_ps(w.y)));
  return _mm256_add_ps(rg, _mm256_mul_ps(p.b, _mm256_set1_ps(w.z)));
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

// `count` texels of half floats ([r g b a] each) into `block`: red, green and blue as light by
// look-up in `light` (working_space::detail::half_light()), alpha converted. One scalar look-up
// per component runs far faster than a gather here.
template <std::size_t capacity>
void decode_halves(const float* light, const std::byte* halves, std::size_t count, Block<capacity>& block) {
  alignas(16) std::uint16_t alpha[capacity];
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t texel;
    std::memcpy(&texel, halves + 8 * i, sizeof(texel));
    block.r[i] = light[texel & 0xffff];
    block.g[i] = light[(texel >> 16) & 0xffff];
    block.b[i] = light[(texel >> 32) & 0xffff];
    alpha[i] = static_cast<std::uint16_t>(texel >> 48);
  }
  for (std::size_t i = count; i % 8 != 0; ++i) alpha[i] = 0;
  for (std::size_t i = 0; i < count; i += 8) {
    _mm256_store_ps(block.a + i, _mm256_cvtph_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(alpha + i))));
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

// The first `count` texels of `block` (light) encoded and stored as half floats; alpha is stored
// as it is.
template <std::size_t capacity>
void encode_halves(const Block<capacity>& block, std::size_t count, std::byte* halves) {
  const auto encoded = [](const float* plane) { return working_space::encode_to_halves(_mm256_load_ps(plane)); };
  const auto stored = [&](std::size_t i, std::byte* target) {
    store_interleaved(target, encoded(block.r + i), encoded(block.g + i), encoded(block.b + i),
                      _mm256_cvtps_ph(_mm256_load_ps(block.a + i), _MM_FROUND_TO_NEAREST_INT));
  };
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) stored(i, halves + 8 * i);
  if (i == count) return;
  alignas(16) std::byte last[64];
  stored(i, last);
  std::memcpy(halves + 8 * i, last, 8 * (count - i));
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

}  // namespace morvalen::shaders::planes
