#pragma once

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "shaders/runtime/Texture.h"
#include "shaders/runtime/Vector.h"

// Float4 texels written into half-float or float RGBA texels in one store, some channels taking
// the bits of other texels of the same format instead (the source's, or the written texels'
// own): each written value converted as a row write converts it (halves rounded to nearest),
// each kept one bit for bit.
namespace morvalen::shaders {

class KeptChannels {
public:
  explicit KeptChannels(const std::array<bool, 4>& kept) {
    alignas(32) std::array<std::uint32_t, 8> floats{};
    alignas(32) std::array<std::uint16_t, 16> halves{};
    for (std::size_t i = 0; i < 8; ++i) floats[i] = kept[i % 4] ? 0xffffffffu : 0u;
    for (std::size_t i = 0; i < 16; ++i) halves[i] = kept[i % 4] ? 0xffffu : 0u;
    floats_ = _mm256_load_si256(reinterpret_cast<const __m256i*>(floats.data()));
    halves_ = _mm256_load_si256(reinterpret_cast<const __m256i*>(halves.data()));
    any_ = kept[0] || kept[1] || kept[2] || kept[3];
  }

  bool any() const { return any_; }

  // `count` texels into `target` of `format` (rgba16_float or rgba32_float), the kept channels
  // from `from` (which may be `target`).
  void write(PixelFormat format, std::byte* target, const std::byte* from, const float4* texels,
             std::size_t count) const {
    const float* values = &texels->x;
    std::size_t i = 0;
    if (format == PixelFormat::rgba32_float) {
      for (; i + 2 <= count; i += 2) {
        const __m256i written = _mm256_castps_si256(_mm256_loadu_ps(values + 4 * i));
        store(target + 16 * i, _mm256_blendv_epi8(written, load(from + 16 * i), floats_));
      }
      if (i < count) {
        const __m128i written = _mm_castps_si128(_mm_loadu_ps(values + 4 * i));
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16 * i),
                         _mm_blendv_epi8(written, kept, _mm256_castsi256_si128(floats_)));
      }
      return;
    }
    for (; i + 4 <= count; i += 4) {
      const __m128i low = _mm256_cvtps_ph(_mm256_loadu_ps(values + 4 * i), _MM_FROUND_TO_NEAREST_INT);
      const __m128i high = _mm256_cvtps_ph(_mm256_loadu_ps(values + 4 * i + 8), _MM_FROUND_TO_NEAREST_INT);
      store(target + 8 * i, _mm256_blendv_epi8(_mm256_set_m128i(high, low), load(from + 8 * i), halves_));
    }
    const __m128i mask = _mm256_castsi256_si128(halves_);
    for (; i + 2 <= count; i += 2) {
      const __m128i written = _mm256_cvtps_ph(_mm256_loadu_ps(values + 4 * i), _MM_FROUND_TO_NEAREST_INT);
      const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8 * i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 8 * i), _mm_blendv_epi8(written, kept, mask));
    }
    if (i < count) {
      const __m128i written = _mm_cvtps_ph(_mm_loadu_ps(values + 4 * i), _MM_FROUND_TO_NEAREST_INT);
      const __m128i kept = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 8 * i));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(target + 8 * i), _mm_blendv_epi8(written, kept, mask));
    }
  }

private:
  static __m256i load(const std::byte* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
  static void store(std::byte* at, __m256i value) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), value); }

  __m256i floats_;  // per float of two texels: all ones where the channel is kept
  __m256i halves_;  // per half of four texels: the same
  bool any_ = false;
};

}  // namespace morvalen::shaders
