/*
 * Converts rows of texels between their stored pixel formats and float4, in both directions.
 * load_row and store_row switch on the format. Rows of 32-bit floats are copied byte for byte.
 * Half-float rows go through an AVX2 loop or an AVX-512 loop, chosen by fast::wide_vectors(). Rows
 * of 8-bit normalised RGBA and BGRA are converted one texel per SSE register. Any other format
 * falls back to load_texel or store_texel for each texel. The half loops take four texels a step
 * and finish the rest either with smaller steps or under a lane mask.
 */
#include "shaders/runtime/Texel.h"

#include <immintrin.h>

#include "shaders/runtime/FastMath.h"

namespace morvalen::shaders {

namespace {

constexpr int rgba_order = _MM_SHUFFLE(3, 2, 1, 0);
// This shuffle swaps lanes 0 and 2 and keeps lanes 1 and 3, so the same shuffle turns BGRA into
// RGBA on load and RGBA back into BGRA on store; the RGBA order is the identity and skips the
// shuffle.
constexpr int bgra_order = _MM_SHUFFLE(3, 0, 1, 2);

template <int Order>
void load_unorm8_row(const std::byte* source, float4* target, std::size_t count) {
  const __m128 scale = _mm_set1_ps(255.0f);
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t packed;
    std::memcpy(&packed, source + 4 * i, 4);
    // Each byte is zero-extended to 32 bits, converted to float and divided by 255, so byte 255
    // gives 1.0 and byte 51 gives 0.2 to float precision.
    __m128 v = _mm_div_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(packed))), scale);
    if constexpr (Order != rgba_order) v = _mm_shuffle_ps(v, v, Order);
    // This is an aligned store: target texels must start on 16-byte boundaries, as must the source
    // texels read by _mm_load_ps in store_unorm8_row.
    _mm_store_ps(&target[i].x, v);
  }
}

template <int Order>
void store_unorm8_row(std::byte* target, const float4* source, std::size_t count) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 scale = _mm_set1_ps(255.0f);
  for (std::size_t i = 0; i < count; ++i) {
    __m128 v = _mm_load_ps(&source[i].x);
    if constexpr (Order != rgba_order) v = _mm_shuffle_ps(v, v, Order);
    // maxps answers its second operand when the first is NaN, so NaN becomes 0.
    v = _mm_mul_ps(_mm_min_ps(_mm_max_ps(v, zero), one), scale);
    // The conversion rounds under the current rounding mode, to nearest even by default, so 0.5 ·
    // 255 = 127.5 becomes 128. The two saturating packs then narrow 32-bit lanes to 16-bit and
    // 16-bit lanes to 8-bit, leaving the texel's four bytes in the lowest 32 bits.
    const __m128i words = _mm_packus_epi32(_mm_cvtps_epi32(v), _mm_setzero_si128());
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, _mm_setzero_si128()));
    std::memcpy(target + 4 * i, &packed, 4);
  }
}

void load_half_row(const std::byte* source, float4* target, std::size_t count) {
  std::size_t i = 0;
  // Each step converts 32 bytes, four texels, in two 128-bit halves; with count = 7, this loop
  // covers texels 0–3, the pair loop 4–5, and load_half4 texel 6.
  for (; i + 4 <= count; i += 4) {
    const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 8 * i));
    _mm256_storeu_ps(&target[i].x, _mm256_cvtph_ps(_mm256_castsi256_si128(halves)));
    _mm256_storeu_ps(&target[i + 2].x, _mm256_cvtph_ps(_mm256_extracti128_si256(halves, 1)));
  }
  for (; i + 2 <= count; i += 2) {
    const __m128i halves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8 * i));
    _mm256_storeu_ps(&target[i].x, _mm256_cvtph_ps(halves));
  }
  if (i < count) target[i] = load_half4(source + 8 * i);
}

// The lanes of the first `texels` (fewer than four) texels of sixteen floats or halves.
constexpr __mmask16 texel_lanes(std::size_t texels) { return static_cast<__mmask16>((1u << (4 * texels)) - 1u); }

// load_half_row four texels a vector in AVX-512, the last ones under a mask.
[[MORVALEN_WIDE_VECTORS]] void load_half_row_wide(const std::byte* source, float4* target, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 8 * i));
    _mm512_storeu_ps(&target[i].x, _mm512_maskz_cvtph_ps(fast::every_lane, halves));
  }
  if (i == count) return;
  const __mmask16 lanes = texel_lanes(count - i);
  // Only the remaining texels' bytes are read, and the other lanes are zero. The masked store
  // writes only their floats, so with count = 6, texels 4 and 5 are handled here under mask 0xFF
  // and nothing past the row is touched.
  const __m256i halves = _mm256_maskz_loadu_epi16(lanes, source + 8 * i);
  _mm512_mask_storeu_ps(&target[i].x, lanes, _mm512_maskz_cvtph_ps(fast::every_lane, halves));
}

// store_half_row four texels a vector in AVX-512, the last ones under a mask.
[[MORVALEN_WIDE_VECTORS]] void store_half_row_wide(std::byte* target, const float4* source, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256i halves =
        _mm512_maskz_cvtps_ph(fast::every_lane, _mm512_loadu_ps(&source[i].x), _MM_FROUND_TO_NEAREST_INT);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 8 * i), halves);
  }
  if (i == count) return;
  const __mmask16 lanes = texel_lanes(count - i);
  const __m256i halves =
      _mm512_maskz_cvtps_ph(fast::every_lane, _mm512_maskz_loadu_ps(lanes, &source[i].x), _MM_FROUND_TO_NEAREST_INT);
  _mm256_mask_storeu_epi16(target + 8 * i, lanes, halves);
}

void store_half_row(std::byte* target, const float4* source, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i low = _mm256_cvtps_ph(_mm256_loadu_ps(&source[i].x), _MM_FROUND_TO_NEAREST_INT);
    const __m128i high = _mm256_cvtps_ph(_mm256_loadu_ps(&source[i + 2].x), _MM_FROUND_TO_NEAREST_INT);
    // The lower 128 bits take texels i and i + 1, so they precede texels i + 2 and i + 3 in
    // memory.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 8 * i), _mm256_set_m128i(high, low));
  }
  for (; i + 2 <= count; i += 2) {
    const __m128i halves = _mm256_cvtps_ph(_mm256_loadu_ps(&source[i].x), _MM_FROUND_TO_NEAREST_INT);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 8 * i), halves);
  }
  // A last odd texel is converted alone by store_half4.
  if (i < count) store_half4(target + 8 * i, source[i]);
}

}  // namespace

void detail::load_half_row_as(VectorWidth width, const std::byte* source, float4* target, std::size_t count) {
  if (width == VectorWidth::wide) return load_half_row_wide(source, target, count);
  load_half_row(source, target, count);
}

void detail::store_half_row_as(VectorWidth width, std::byte* target, const float4* source, std::size_t count) {
  if (width == VectorWidth::wide) return store_half_row_wide(target, source, count);
  store_half_row(target, source, count);
}

void load_row(PixelFormat format, const std::byte* source, float4* target, std::size_t count) {
  switch (format) {
    case PixelFormat::rgba32_float:
      // A stored texel is the four floats of a float4, so the bytes are copied as they are.
      std::memcpy(target, source, count * sizeof(float4));
      return;
    case PixelFormat::rgba16_float:
      detail::load_half_row_as(fast::wide_vectors() ? detail::VectorWidth::wide : detail::VectorWidth::narrow, source,
                               target, count);
      return;
    case PixelFormat::rgba8_unorm:
      load_unorm8_row<rgba_order>(source, target, count);
      return;
    case PixelFormat::bgra8_unorm:
      load_unorm8_row<bgra_order>(source, target, count);
      return;
    default:
      break;
  }
  // Other formats step through the source by their texel size, one texel at a time.
  const std::size_t step = bytes_per_texel(format);
  for (std::size_t i = 0; i < count; ++i) target[i] = load_texel(format, source + step * i);
}

void store_row(PixelFormat format, std::byte* target, const float4* source, std::size_t count) {
  switch (format) {
    case PixelFormat::rgba32_float:
      std::memcpy(target, source, count * sizeof(float4));
      return;
    case PixelFormat::rgba16_float:
      detail::store_half_row_as(fast::wide_vectors() ? detail::VectorWidth::wide : detail::VectorWidth::narrow, target,
                                source, count);
      return;
    case PixelFormat::rgba8_unorm:
      store_unorm8_row<rgba_order>(target, source, count);
      return;
    case PixelFormat::bgra8_unorm:
      store_unorm8_row<bgra_order>(target, source, count);
      return;
    default:
      break;
  }
  const std::size_t step = bytes_per_texel(format);
  for (std::size_t i = 0; i < count; ++i) store_texel(format, target + step * i, source[i]);
}

}  // namespace morvalen::shaders
