#pragma once

#include <immintrin.h>

#include <cstddef>

#include "shaders/kernels/grain/GrainNoise.h"
#include "shaders/kernels/grain/GrainTone.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Lanes.h"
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
      ToneStrength::scatter_rgb(pixels + x, channel(in.r, n[0], in.k), channel(in.g, n[1], in.k),
                                channel(in.b, n[2], in.k));
    };
    const auto last = [&](std::size_t x, float k) {
      float4& pixel = pixels[x];
      const float4 n = grains[x];
      pixel = {one(pixel.x, k, n.x), one(pixel.y, k, n.y), one(pixel.z, k, n.z), pixel.w};
    };
    strength_.each_pixel(pixels, count, scale_, eight, last);
  }

  // One channel of eight or sixteen pixels, as `one` rounds each.
  template <typename V>
  static V channel(V value, V noise, V k) {
    if constexpr (Encoded) noise = (noise - lanes::splat<V>(0.5f)) * lanes::splat<V>(2.0f * noise_limit);
    noise = ToneStrength::bounded_lanes(noise, -noise_limit, noise_limit);
    return value * (lanes::splat<V>(1.0f) - k * noise);
  }

  // The runs of sixteen pixels from the start of the row; returns how many pixels they covered.
  // Flattened, so that the steps written for both widths are inlined into this AVX-512 code.
  [[MORVALEN_WIDE_VECTORS, gnu::flatten]] std::size_t sixteens(float4* pixels, const float4* grains,
                                                               std::size_t count) const {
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
