#pragma once

#include <immintrin.h>

#include <cstddef>

#include "shaders/kernels/grain/GrainNoise.h"
#include "shaders/kernels/grain/GrainTone.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Vector.h"
#include "shaders/runtime/VectorWidth.h"

// Grain laid over a row of pixels as a change of density, to first order:
//   out_c = in_c · (1 − k · clamp(n_c, ±noise_limit)),  k = scale · strength(in),
// with n the grain (decoded from 0.5 + n / 8 first when Encoded) and alpha passed unchanged.
// Eight pixels a step in AVX2, or sixteen in AVX-512 (where fast::wide_vectors() holds), each
// value rounded as in the scalar form, so that both widths give the same bits.
namespace morvalen::shaders::grain {

template <bool Encoded>
class GrainOnPixels {
public:
  GrainOnPixels(const ToneStrength& strength, float scale) : strength_(strength), scale_(scale) {}

  void operator()(float4* pixels, const float4* grains, std::size_t count,
                  detail::VectorWidth vectors = fast::wide_vectors() ? detail::VectorWidth::wide
                                                                     : detail::VectorWidth::narrow) const {
    std::size_t x = 0;
    if (vectors == detail::VectorWidth::wide) x = sixteens(pixels, grains, count);
    narrow(pixels + x, grains + x, count - x);
  }

private:
  // One value, as the vector forms round it.
  static float one(float value, float k, float n) {
    const float decoded = Encoded ? decode_8bit(n) : n;
    return value * (1.0f - k * bounded(decoded, -noise_limit, noise_limit));
  }

  void narrow(float4* pixels, const float4* grains, std::size_t count) const {
    const auto eight = [&](std::size_t x, const ToneStrength::Lanes& in) {
      __m256 n[3];
      ToneStrength::gather_rgb(grains + x, n[0], n[1], n[2]);
      const auto channel = [&](__m256 value, __m256 noise) {
        if constexpr (Encoded) {
          noise = _mm256_mul_ps(_mm256_sub_ps(noise, _mm256_set1_ps(0.5f)), _mm256_set1_ps(2.0f * noise_limit));
        }
        noise = ToneStrength::bounded8(noise, -noise_limit, noise_limit);
        return _mm256_mul_ps(value, _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(in.k, noise)));
      };
      ToneStrength::scatter_rgb(pixels + x, channel(in.r, n[0]), channel(in.g, n[1]), channel(in.b, n[2]));
    };
    const auto last = [&](std::size_t x, float k) {
      float4& pixel = pixels[x];
      const float4 n = grains[x];
      pixel = {one(pixel.x, k, n.x), one(pixel.y, k, n.y), one(pixel.z, k, n.z), pixel.w};
    };
    strength_.each_pixel(pixels, count, scale_, eight, last);
  }

  [[MORVALEN_WIDE_VECTORS]] static __m512 channel(__m512 value, __m512 noise, __m512 k) {
    if constexpr (Encoded) {
      noise = _mm512_mul_ps(_mm512_sub_ps(noise, _mm512_set1_ps(0.5f)), _mm512_set1_ps(2.0f * noise_limit));
    }
    noise = ToneStrength::bounded16(noise, -noise_limit, noise_limit);
    return _mm512_mul_ps(value, _mm512_sub_ps(_mm512_set1_ps(1.0f), _mm512_mul_ps(k, noise)));
  }

  // The runs of sixteen pixels from the start of the row; returns how many pixels they covered.
  [[MORVALEN_WIDE_VECTORS]] std::size_t sixteens(float4* pixels, const float4* grains, std::size_t count) const {
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
      __m512 r, g, b, n[3];
      ToneStrength::gather_rgb16(pixels + x, r, g, b);
      ToneStrength::gather_rgb16(grains + x, n[0], n[1], n[2]);
      const __m512 k = _mm512_mul_ps(_mm512_set1_ps(scale_), strength_(r, g, b));
      ToneStrength::scatter_rgb16(pixels + x, channel(r, n[0], k), channel(g, n[1], k), channel(b, n[2], k));
    }
    return x;
  }

  ToneStrength strength_;
  float scale_;
};

}  // namespace morvalen::shaders::grain
