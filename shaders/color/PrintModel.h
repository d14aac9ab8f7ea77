#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "shaders/abi/color/FilmPrintLut.h"
#include "shaders/runtime/Arguments.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Setting.h"
#include "shaders/runtime/Vector.h"

// The print model P, the same for the print LUT's bake and for colours beyond its lattice. A
// colour c of the working space (each component light^(1 / 2.2)) is decoded to light L, printed
// and encoded again; mid grey is the light p = 0.18:
//   1. printer light (every exposure model but 100): L = L · 2^e, e the exposure in stops (one
//      stop doubles the light);
//   2. colour density d: L = Y + (1 + d)(L − Y) with Y the Rec.709 luminance of L, then L ≥ 0
//      (a print holds no negative light, and the powers below need none);
//   3. tonal contrast t: L = p · (L / p)^(1 + t), a power about mid grey;
//   4. with print film emulation, the print's characteristic curve per channel: with
//      x = log10 L, the density D(x) = Dmin + R / (1 + exp(4(x − log10 p) / R)) of a print whose
//      density range is R = print_density − Dmin (Dmin = 0.06), normalised so that mid grey stays
//      mid grey, L = p · 10^(D(log10 p) − D(x)) = p · 10^((R/2) · tanh(2(x − log10 p) / R)):
//      slope 1 in log-log at mid grey, toe and shoulder rolling off to p · 10^(∓R/2);
//   5. exposure model 100 (a gain of the printed result): L = L · 2^e.
// Without emulation and with e = d = t = 0 every step is skipped: P is the identity. P is
// continuous in every setting and monotonic in exposure and in each component of a grey;
// results above 65504, the largest half float, are held there. The settings are held, at any
// magnitude, in ranges that keep every step finite (e in [−16, 16], t in [−0.9, 2], d in [−1, 2],
// print density in [Dmin + 0.5, 8]); one that is not a number counts as neutral (print density
// 4). The logarithms and powers are the vectorised ones of FastMath.h (relative error about 1e-6,
// far below a half float's step).
namespace morvalen::shaders::print {

inline constexpr float mid_grey = 0.18f;
inline constexpr float base_density = 0.06f;
// The largest value a half float holds.
inline constexpr float largest = 65504.0f;

// The settings as bound, before they are held to their ranges.
struct Settings {
  float exposure;
  bool emulation;
  float tonal_contrast;
  float print_density;
  float color_density;
  bool gain_after_print;
};

// The settings bound at `at`.
inline Settings settings_of(const Arguments& args, const abi::film_print_lut::SettingIndexes& at) {
  return {args.value<float>(at.exposure),
          args.value<std::uint8_t>(at.print_film_emulation) != 0,
          args.value<float>(at.tonal_contrast),
          args.value<float>(at.print_density),
          args.value<float>(at.color_density),
          args.value<std::int32_t>(at.print_model) == abi::film_print_lut::model_after_print};
}

// Eight colours, one component per vector.
struct Colours {
  __m256 r, g, b;
};

class Model {
public:
  explicit Model(const Settings& s)
      : gain_(std::exp2(setting(s.exposure, -16.0f, 16.0f, 0.0f))),
        emulation_(s.emulation),
        contrast_(1.0f + setting(s.tonal_contrast, -0.9f, 2.0f, 0.0f)),
        half_range_(0.5f * (setting(s.print_density, base_density + 0.5f, 8.0f, 4.0f) - base_density)),
        color_(1.0f + setting(s.color_density, -1.0f, 2.0f, 0.0f)),
        gain_after_(s.gain_after_print) {}

  bool identity() const { return gain_ == 1.0f && color_ == 1.0f && contrast_ == 1.0f && !emulation_; }

  // P of the red, green and blue of `count` texels of components at or above zero, in place;
  // alpha is kept.
  void operator()(float4* texels, std::size_t count) const {
    if (identity()) return;
    for (std::size_t i = 0; i < count; i += 8) {
      const std::size_t n = std::min<std::size_t>(8, count - i);
      alignas(32) float r[8] = {}, g[8] = {}, b[8] = {};
      for (std::size_t k = 0; k < n; ++k) {
        r[k] = texels[i + k].x;
        g[k] = texels[i + k].y;
        b[k] = texels[i + k].z;
      }
      const Colours printed = (*this)(Colours{_mm256_load_ps(r), _mm256_load_ps(g), _mm256_load_ps(b)});
      _mm256_store_ps(r, printed.r);
      _mm256_store_ps(g, printed.g);
      _mm256_store_ps(b, printed.b);
      for (std::size_t k = 0; k < n; ++k) texels[i + k] = {r[k], g[k], b[k], texels[i + k].w};
    }
  }

  // P of eight colours of components at or above zero.
  Colours operator()(Colours c) const {
    if (identity()) return c;
    if (separable()) return each(c, [this](__m256 v) { return channel(v); });
    c = each(c, [this](__m256 v) { return before_density(v); });
    c = density(c);
    return each(c, [this](__m256 v) { return after_density(v); });
  }

  // Whether P treats each component alone, by one curve for all three: every step but the
  // colour density is a function of a single component.
  bool separable() const { return color_ == 1.0f; }

  // That curve on eight components (of a separable P), with the same bits as P gives them.
  __m256 channel(__m256 v) const { return after_density(before_density(v)); }

private:
  // Light is held below this after every gain, so that no step overflows.
  static constexpr float brightest = 1e30f;

  template <typename F>
  static Colours each(Colours c, const F& f) {
    return {f(c.r), f(c.g), f(c.b)};
  }

  __m256 gain(__m256 v) const {
    return _mm256_min_ps(_mm256_mul_ps(v, _mm256_set1_ps(gain_)), _mm256_set1_ps(brightest));
  }

  // Decoded to light, with the printer light's gain.
  __m256 before_density(__m256 v) const {
    v = fast::signed_pow(v, _mm256_set1_ps(2.2f));
    return !gain_after_ && gain_ != 1.0f ? gain(v) : v;
  }

  // Contrast, the print's curve and the gain after the print, encoded again.
  __m256 after_density(__m256 v) const {
    if (contrast_ != 1.0f) v = contrast(v);
    if (emulation_) v = curve(v);
    if (gain_after_ && gain_ != 1.0f) v = gain(v);
    return _mm256_min_ps(fast::signed_pow(v, _mm256_set1_ps(1.0f / 2.2f)), _mm256_set1_ps(largest));
  }

  Colours density(Colours c) const {
    const __m256 y = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(c.r, _mm256_set1_ps(0.2126f)), _mm256_mul_ps(c.g, _mm256_set1_ps(0.7152f))),
        _mm256_mul_ps(c.b, _mm256_set1_ps(0.0722f)));
    const __m256 k = _mm256_set1_ps(color_);
    const __m256 top = _mm256_set1_ps(brightest);
    return each(c, [&](__m256 v) {
      const __m256 mixed = _mm256_add_ps(y, _mm256_mul_ps(_mm256_sub_ps(v, y), k));
      return _mm256_min_ps(_mm256_max_ps(mixed, _mm256_setzero_ps()), top);
    });
  }

  // p · (L / p)^(1 + t) = p · 2^((1 + t) · log2(L / p)).
  __m256 contrast(__m256 v) const {
    const __m256 grey = _mm256_set1_ps(mid_grey);
    const __m256 power = fast::exp2(
        _mm256_mul_ps(_mm256_set1_ps(contrast_), fast::log2(_mm256_div_ps(v, grey))));
    // No light stays none.
    const __m256 lit = _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ);
    return _mm256_and_ps(_mm256_min_ps(_mm256_mul_ps(grey, power), _mm256_set1_ps(brightest)), lit);
  }

  // p · 10^(h · tanh(x / h)), x = log10(L / p), h = R / 2; tanh u = 1 − 2 / (e^(2u) + 1).
  __m256 curve(__m256 v) const {
    constexpr float log2_10 = 3.32192809f;
    constexpr float two_log2_e = 2.88539008f;
    const __m256 grey = _mm256_set1_ps(mid_grey);
    const __m256 h = _mm256_set1_ps(half_range_);
    const __m256 x = _mm256_div_ps(
        fast::log2(_mm256_div_ps(_mm256_max_ps(v, _mm256_set1_ps(1e-10f)), grey)), _mm256_set1_ps(log2_10));
    const __m256 u = _mm256_div_ps(x, h);
    const __m256 e2u = fast::exp2(_mm256_mul_ps(u, _mm256_set1_ps(two_log2_e)));
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 tanh = _mm256_sub_ps(one, _mm256_div_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(e2u, one)));
    return _mm256_mul_ps(grey, fast::exp2(_mm256_mul_ps(_mm256_mul_ps(h, tanh), _mm256_set1_ps(log2_10))));
  }

  float gain_;
  bool emulation_;
  float contrast_;
  float half_range_;
  float color_;
  bool gain_after_;
};

}  // namespace morvalen::shaders::print
