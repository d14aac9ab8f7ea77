#pragma once

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "shaders/kernels/grain/GrainNoise.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Lanes.h"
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

  // The same for eight or sixteen pixels, lane by lane, each operation rounded as above.
  template <typename V>
  V operator()(V r, V g, V b) const {
    const V one = lanes::splat<V>(1.0f);
    const V grey = lanes::splat<V>(0.18f);
    const V weighted = (r * lanes::splat<V>(0.2126f) + g * lanes::splat<V>(0.7152f)) + b * lanes::splat<V>(0.0722f);
    const V x = one - grey / (bounded_lanes(weighted, 0.0f, 3.0e38f) + grey);
    const V shadow = one - smoothstep_lanes(0.03f, 0.5f, x);
    const V highlight = smoothstep_lanes(0.5f, 0.85f, x);
    const V mix = (shadow * lanes::splat<V>(shadows_) + ((one - shadow) - highlight) * lanes::splat<V>(midtones_)) +
                  highlight * lanes::splat<V>(highlights_);
    return lanes::splat<V>(amount_) * mix;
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

  // The red, green and blue of eight texels in lanes, and back; alpha is left as it is. Texels
  // i and i + 4 share a vector, so that a 4 × 4 transpose within each half puts pixel i in lane i.
  static void gather_rgb(const float4* texels, __m256& r, __m256& g, __m256& b) {
    const __m256 t0 = pair(texels, 0), t1 = pair(texels, 1), t2 = pair(texels, 2), t3 = pair(texels, 3);
    const __m256 red_green_01 = _mm256_unpacklo_ps(t0, t1);
    const __m256 red_green_23 = _mm256_unpacklo_ps(t2, t3);
    const __m256 blue_alpha_01 = _mm256_unpackhi_ps(t0, t1);
    const __m256 blue_alpha_23 = _mm256_unpackhi_ps(t2, t3);
    r = _mm256_shuffle_ps(red_green_01, red_green_23, _MM_SHUFFLE(1, 0, 1, 0));
    g = _mm256_shuffle_ps(red_green_01, red_green_23, _MM_SHUFFLE(3, 2, 3, 2));
    b = _mm256_shuffle_ps(blue_alpha_01, blue_alpha_23, _MM_SHUFFLE(1, 0, 1, 0));
  }
  static void scatter_rgb(float4* texels, __m256 r, __m256 g, __m256 b) {
    const __m256 red_green_low = _mm256_unpacklo_ps(r, g);
    const __m256 red_green_high = _mm256_unpackhi_ps(r, g);
    const __m256 blue_low = _mm256_unpacklo_ps(b, b);
    const __m256 blue_high = _mm256_unpackhi_ps(b, b);
    const auto put = [texels](std::size_t i, __m256 rgb) {
      // Alpha (the last of each four) from the texels as they are.
      const __m256 texel = _mm256_blend_ps(rgb, pair(texels, i), 0b10001000);
      _mm_storeu_ps(&texels[i].x, _mm256_castps256_ps128(texel));
      _mm_storeu_ps(&texels[i + 4].x, _mm256_extractf128_ps(texel, 1));
    };
    put(0, _mm256_shuffle_ps(red_green_low, blue_low, _MM_SHUFFLE(1, 0, 1, 0)));
    put(1, _mm256_shuffle_ps(red_green_low, blue_low, _MM_SHUFFLE(3, 2, 3, 2)));
    put(2, _mm256_shuffle_ps(red_green_high, blue_high, _MM_SHUFFLE(1, 0, 1, 0)));
    put(3, _mm256_shuffle_ps(red_green_high, blue_high, _MM_SHUFFLE(3, 2, 3, 2)));
  }

  // bounded() lane by lane, for eight or sixteen lanes: NaN and values up to `low` give low.
  template <typename V>
  static V bounded_lanes(V value, float low, float high) {
    const V low_lanes = lanes::splat<V>(low);
    return lanes::select(lanes::greater(value, low_lanes), lanes::min(value, lanes::splat<V>(high)), low_lanes);
  }

  // The red, green and blue of sixteen texels in lanes, and back; alpha is left as it is.
  [[MORVALEN_WIDE_VECTORS]] static void gather_rgb16(const float4* texels, __m512& r, __m512& g, __m512& b) {
    const float* f = &texels[0].x;
    const __m512i red_green = _mm512_loadu_si512(rgb16_words[0].data());
    const __m512i blue = _mm512_loadu_si512(rgb16_words[1].data());
    // Red of texels 0–7 then green of them, from the first eight texels; likewise the next eight.
    const __m512 first = _mm512_permutex2var_ps(_mm512_loadu_ps(f), red_green, _mm512_loadu_ps(f + 16));
    const __m512 second = _mm512_permutex2var_ps(_mm512_loadu_ps(f + 32), red_green, _mm512_loadu_ps(f + 48));
    r = _mm512_maskz_shuffle_f32x4(fast::every_lane, first, second, _MM_SHUFFLE(1, 0, 1, 0));
    g = _mm512_maskz_shuffle_f32x4(fast::every_lane, first, second, _MM_SHUFFLE(3, 2, 3, 2));
    const __m512 blue_first = _mm512_permutex2var_ps(_mm512_loadu_ps(f), blue, _mm512_loadu_ps(f + 16));
    const __m512 blue_second = _mm512_permutex2var_ps(_mm512_loadu_ps(f + 32), blue, _mm512_loadu_ps(f + 48));
    b = _mm512_maskz_shuffle_f32x4(fast::every_lane, blue_first, blue_second, _MM_SHUFFLE(1, 0, 1, 0));
  }
  [[MORVALEN_WIDE_VECTORS]] static void scatter_rgb16(float4* texels, __m512 r, __m512 g, __m512 b) {
    float* f = &texels[0].x;
    for (std::size_t q = 0; q < 4; ++q) {
      // Texels 4q to 4q + 3: red and green from lanes 4q on of r (index t) and g (16 + t), then
      // blue from b, alpha from the texels as they are.
      const __m512i red_green = _mm512_loadu_si512(rgb16_scatter[q].data());
      const __m512 rg = _mm512_permutex2var_ps(r, red_green, g);
      const __m512 rgb = _mm512_mask_permutexvar_ps(rg, 0x4444, red_green, b);
      _mm512_storeu_ps(f + 16 * q, _mm512_mask_blend_ps(0x8888, rgb, _mm512_loadu_ps(f + 16 * q)));
    }
  }

private:
  // Float indices of gather_rgb16 into two registers of eight texels: red of texels 0–7 then
  // green of them; blue of them then (unused) blue again.
  static constexpr std::array<std::array<std::int32_t, 16>, 2> rgb16_words = [] {
    std::array<std::array<std::int32_t, 16>, 2> words{};
    for (std::int32_t t = 0; t < 8; ++t) {
      words[0][static_cast<std::size_t>(t)] = 4 * t;
      words[0][static_cast<std::size_t>(8 + t)] = 4 * t + 1;
      words[1][static_cast<std::size_t>(t)] = 4 * t + 2;
      words[1][static_cast<std::size_t>(8 + t)] = 4 * t + 2;
    }
    return words;
  }();
  // Lane indices of scatter_rgb16 for texels 4q to 4q + 3: lane t of the first register (red)
  // in slot 0, lane 16 + t (green) in slot 1, lane t (of blue) in slot 2; slot 3 is replaced.
  static constexpr std::array<std::array<std::int32_t, 16>, 4> rgb16_scatter = [] {
    std::array<std::array<std::int32_t, 16>, 4> lanes{};
    for (std::int32_t q = 0; q < 4; ++q) {
      for (std::int32_t i = 0; i < 4; ++i) {
        const std::int32_t t = 4 * q + i;
        auto& slot = lanes[static_cast<std::size_t>(q)];
        slot[static_cast<std::size_t>(4 * i)] = t;
        slot[static_cast<std::size_t>(4 * i + 1)] = 16 + t;
        slot[static_cast<std::size_t>(4 * i + 2)] = t;
        slot[static_cast<std::size_t>(4 * i + 3)] = t;
      }
    }
    return lanes;
  }();

  // Texels i and i + 4 in the low and the high half of one vector.
  static __m256 pair(const float4* texels, std::size_t i) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&texels[i].x)), _mm_loadu_ps(&texels[i + 4].x), 1);
  }

  static constexpr float smoothstep(float edge0, float edge1, float x) {
    const float t = bounded((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  }

  template <typename V>
  static V smoothstep_lanes(float edge0, float edge1, V x) {
    const V t = bounded_lanes((x - lanes::splat<V>(edge0)) / lanes::splat<V>(edge1 - edge0), 0.0f, 1.0f);
    return (t * t) * (lanes::splat<V>(3.0f) - lanes::splat<V>(2.0f) * t);
  }

  float amount_;
  float shadows_;
  float midtones_;
  float highlights_;
};

}  // namespace morvalen::shaders::grain
