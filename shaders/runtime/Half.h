#pragma once

#include <immintrin.h>

#include <cstdint>

#include "shaders/runtime/Vector.h"

// Half-float conversion with the F16C instructions; float to half rounds to nearest even. The
// functions carry their instruction set themselves, so that code built for the baseline (tests,
// the texture upload helpers) can call them; inside the shader library they inline.
namespace morvalen::shaders {

#define MORVALEN_F16C [[gnu::target("avx,f16c")]]

MORVALEN_F16C inline float half_to_float(std::uint16_t half) { return _cvtsh_ss(half); }

MORVALEN_F16C inline std::uint16_t float_to_half(float value) {
  return static_cast<std::uint16_t>(_cvtss_sh(value, _MM_FROUND_TO_NEAREST_INT));
}

MORVALEN_F16C inline float4 load_half4(const void* source) {
  float4 result;
  _mm_store_ps(&result.x, _mm_cvtph_ps(_mm_loadl_epi64(static_cast<const __m128i*>(source))));
  return result;
}

MORVALEN_F16C inline void store_half4(void* target, float4 value) {
  _mm_storel_epi64(static_cast<__m128i*>(target), _mm_cvtps_ph(_mm_load_ps(&value.x), _MM_FROUND_TO_NEAREST_INT));
}

#undef MORVALEN_F16C

}  // namespace morvalen::shaders
