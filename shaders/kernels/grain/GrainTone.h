#pragma once

#include <immintrin.h>

#include <cstddef>

#include "shaders/kernels/grain/GrainNoise.h"
#include "shaders/runtime/Vector.h"

// How strongly grain shows at a pixel, from where the pixel's tone lies between black and white.
namespace morvalen::shaders::grain {

// Every strength is taken in [0, max_strength]; NaN as 0.
inline constexpr float max_strength = 1.0f;

// strength(rgb) = amount · (w_s · shadows + w_m · midtones + w_h · highlights), where the
// weights split the tone x = 1 − 0.18 / (Y + 0.18) (0 at black, 0.5 at mid grey, towards 1 in
// the highlights; Y the Rec. 709 luminance of linear light, negative as 0):
//   w_s = 1 − smoothstep(0.03, 0.5, x)  (all shadows up to about 5 stops under mid grey),
//   w_h = smoothstep(0.5, 0.85, x)      (all highlights from about 2.5 stops over, Y ≈ 1),
//   w_m = 1 − w_s − w_h                  (all midtones at mid grey).
class ToneStrength {
public:
  ToneStrength(float amount, float shadows, float midtones, float highlights)
      : amount_(bounded(amount, 0.0f, max_strength)),
        shadows_(bounded(shadows, 0.0f, max_strength)),
        midtones_(bounded(midtones, 0.0f, max_strength)),
        highlights_(bounded(highlights, 0.0f, max_strength)) {}

  float operator()(float3 rgb) const {
    const float luminance = bounded(dot(rgb, float3{0.2126f, 0.7152f, 0.0722f}), 0.0f, 3.0e38f);
    const float x = 1.0f - 0.18f / (luminance + 0.18f);
    const float shadow = 1.0f - smoothstep(0.03f, 0.5f, x);
    const float highlight = smoothstep(0.5f, 0.85f, x);
    return amount_ * (shadow * shadows_ + (1.0f - shadow - highlight) * midtones_ + highlight * highlights_);
  }

  // The same for eight pixels, lane by lane, each operation rounded as above.
  __m256 operator()(__m256 r, __m256 g, __m256 b) const {
    const __m256 weighted = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(r, _mm256_set1_ps(0.2126f)), _mm256_mul_ps(g, _mm256_set1_ps(0.7152f))),
        _mm256_mul_ps(b, _mm256_set1_ps(0.0722f)));
    const __m256 luminance = bounded8(weighted, 0.0f, 3.0e38f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 grey = _mm256_set1_ps(0.18f);
    const __m256 x = _mm256_sub_ps(one, _mm256_div_ps(grey, _mm256_add_ps(luminance, grey)));
    const __m256 shadow = _mm256_sub_ps(one, smoothstep8(0.03f, 0.5f, x));
    const __m256 highlight = smoothstep8(0.5f, 0.85f, x);
    const __m256 mix = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(shadow, _mm256_set1_ps(shadows_)),
                      _mm256_mul_ps(_mm256_sub_ps(_mm256_sub_ps(one, shadow), highlight), _mm256_set1_ps(midtones_))),
        _mm256_mul_ps(highlight, _mm256_set1_ps(highlights_)));
    return _mm256_mul_ps(_mm256_set1_ps(amount_), mix);
  }

  // Eight pixels of a row in lanes: their red, green and blue, and k = scale · strength of each,
  // rounded as `scale * (*this)(rgb(pixel))`.
  struct Lanes {
    __m256 r, g, b, k;
  };

  // The pixels of a row: `eight(x, lanes)` for each run of eight from x, their channels gathered
  // into lanes, and `one(x, k)` for each of the last few, k rounded as in Lanes.
  template <typename Eight, typename One>
  void each_pixel(const float4* pixels, std::size_t count, float scale, const Eight& eight, const One& one) const {
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
      Lanes lanes;
      gather_rgb(pixels + x, lanes.r, lanes.g, lanes.b);
      lanes.k = _mm256_mul_ps(_mm256_set1_ps(scale), (*this)(lanes.r, lanes.g, lanes.b));
      eight(x, lanes);
    }
    for (; x < count; ++x) one(x, scale * (*this)(rgb(pixels[x])));
  }

  // The red, green and blue of eight texels in lanes, and back; alpha is left as it is.
  static void gather_rgb(const float4* texels, __m256& r, __m256& g, __m256& b) {
    const __m256i channel = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    r = _mm256_i32gather_ps(&texels->x, channel, 4);
    g = _mm256_i32gather_ps(&texels->y, channel, 4);
    b = _mm256_i32gather_ps(&texels->z, channel, 4);
  }
  static void scatter_rgb(float4* texels, __m256 r, __m256 g, __m256 b) {
    alignas(32) float lanes[3][8];
    _mm256_store_ps(lanes[0], r);
    _mm256_store_ps(lanes[1], g);
    _mm256_store_ps(lanes[2], b);
    for (std::size_t i = 0; i < 8; ++i) {
      texels[i].x = lanes[0][i];
      texels[i].y = lanes[1][i];
      texels[i].z = lanes[2][i];
    }
  }

  // bounded() lane by lane: NaN and values up to `low` give low.
  static __m256 bounded8(__m256 value, float low, float high) {
    const __m256 low8 = _mm256_set1_ps(low);
    return _mm256_blendv_ps(low8, _mm256_min_ps(value, _mm256_set1_ps(high)), _mm256_cmp_ps(value, low8, _CMP_GT_OQ));
  }

private:
  static constexpr float smoothstep(float edge0, float edge1, float x) {
    const float t = bounded((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  }

  static __m256 smoothstep8(float edge0, float edge1, __m256 x) {
    const __m256 t = bounded8(_mm256_div_ps(_mm256_sub_ps(x, _mm256_set1_ps(edge0)), _mm256_set1_ps(edge1 - edge0)),
                              0.0f, 1.0f);
    return _mm256_mul_ps(_mm256_mul_ps(t, t), _mm256_sub_ps(_mm256_set1_ps(3.0f), _mm256_mul_ps(_mm256_set1_ps(2.0f), t)));
  }

  float amount_;
  float shadows_;
  float midtones_;
  float highlights_;
};

}  // namespace morvalen::shaders::grain
