// "kernel_morvalen_source_boost": exposure compensation, then the developer, in linear light,
//   light₀ = light · 2^exposure,
//   with the developer on:
//     γ = 2^contrast,  p = 0.18 · 4^midtone_point (the pivot grey),  P(v) = p · (v / p)^γ (sign kept),
//     per channel:     a = P(light₀)                         (contrast that also deepens colour),
//     on luminance:    b = light₀ · P(Y₀) / Y₀,  Y₀ = w · light₀ (w the Rec.709 luminance weights),
//     light₁ = b + color_contrast · (a − b),
//     light' = Y₁ + (1 + color_boost) · (light₁ − Y₁),  Y₁ = w · light₁.
// Contrast is a slope in log exposure about the pivot, which it keeps. Without the developer, or
// with contrast and colour boost at 0, only the exposure acts: the gain 2^(exposure / 2.2) on
// encoded values; exposure 0 then copies the source.
#include <algorithm>
#include <cmath>

#include "shaders/abi/kernels/look/SourceBoost.h"
#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/TexelPairs.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Lanes.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::source_boost;

constexpr float pivot_grey = 0.18f;

class SourceBoost : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  SourceBoost(const Arguments& args, const Grid& grid) : PixelFunction(args, grid) {
    const float exposure = setting(args.value<float>(contract::exposure), -3.0f, 3.0f, 0.0f);
    gain_ = std::exp2(exposure);
    encoded_gain_ = std::exp2(exposure / working_space::gamma);
    const float contrast = setting(args.value<float>(contract::contrast), -1.0f, 1.0f, 0.0f);
    gamma_ = std::exp2(contrast);
    pivot_ = pivot_grey * std::pow(4.0f, setting(args.value<float>(contract::midtone_point), -0.5f, 0.5f, 0.0f));
    color_contrast_ = setting(args.value<float>(contract::color_contrast), 0.0f, 1.0f, 1.0f);
    boost_ = 1.0f + setting(args.value<float>(contract::color_boost), -1.0f, 1.0f, 0.0f);
    const bool developer = args.value<std::uint8_t>(contract::developer) != 0;
    contrast_on_ = developer && contrast != 0.0f;
    boost_on_ = developer && boost_ != 1.0f;
  }

  void operator()(RowRange rows) const {
    if (!contrast_on_ && !boost_on_) {
      if (encoded_gain_ == 1.0f) {
        copy_rows(rows);
        return;
      }
      const __m256 gain = _mm256_set1_ps(encoded_gain_);
      transform_pairs(rows, [gain](__m256 c) { return pairs::keep_alpha(_mm256_mul_ps(c, gain), c); });
      return;
    }
    // Its four powers a texel make a chain long enough to run four registers at once.
    transform_light_planes<4>(rows, [this](auto& p) { develop(p); });
  }

private:
  // Eight, sixteen or thirty-two texels of light through the exposure and the developer, in place.
  template <typename P>
  void develop(P& p) const {
    using V = decltype(p.r);
    const V gain = lanes::splat<V>(gain_);
    p.r = p.r * gain, p.g = p.g * gain, p.b = p.b * gain;
    if (contrast_on_) {
      const V inverse_pivot = lanes::splat<V>(1.0f / pivot_);
      const V pivot = lanes::splat<V>(pivot_);
      const V gamma = lanes::splat<V>(gamma_);
      const V y = planes::dot3(p, working_space::luminance_weights);
      const V curved = fast::signed_pow(y * inverse_pivot, gamma);
      const V ratio = curved * pivot / y;
      const auto lit = lanes::greater(y, lanes::splat<V>(0.0f));
      const V color_contrast = lanes::splat<V>(color_contrast_);
      // Per channel P(v) = p · (v / p)^γ, and on the luminance v · P(Y) / Y, mixed.
      const auto contrasted = [&](V v) {
        const V per_channel = fast::signed_pow(v * inverse_pivot, gamma) * pivot;
        const V on_luminance = lanes::select(lit, v * ratio, v);
        return on_luminance + (per_channel - on_luminance) * color_contrast;
      };
      p.r = contrasted(p.r), p.g = contrasted(p.g), p.b = contrasted(p.b);
    }
    if (boost_on_) {
      const V y = planes::dot3(p, working_space::luminance_weights);
      const V boost = lanes::splat<V>(boost_);
      const auto boosted = [&](V v) { return y + (v - y) * boost; };
      p.r = boosted(p.r), p.g = boosted(p.g), p.b = boosted(p.b);
    }
  }

  float gain_;
  float encoded_gain_;
  float gamma_;
  float pivot_;
  float color_contrast_;
  float boost_;
  bool contrast_on_;
  bool boost_on_;
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_source_boost = function_entry<SourceBoost>(contract::name);

}  // namespace morvalen::shaders
