// "kernel_color_head": a subtractive printer head. The lights add density to the channel they
// filter (cyan to red, magenta to green, yellow to blue), 0.3 (twelve printer points, one stop)
// at ±1, and split toning adds density along the warm–cool axis (−1, 0, 1) by 0.15 at ±1, weighted
// by the texel's tone L = (w · light)^(1/2.2) (its luminance encoded, clamped to [0, 1]) as
// (1 − L)², 2L(1 − L) and L² for shadows, midtones and highlights; the whole is scaled by the
// strength:
//   ΔD = strength · (0.3 · (cyan, magenta, yellow) + 0.15 · (−1, 0, 1) · tone(L)),
//   mode density:     ΔD −= mean(ΔD)                   (the texel's mean density is kept),
//   g = 10^(−ΔD),     g /= (w · g)^preserve_exposure    (w the Rec.709 luminance weights: a neutral
//                                                       grey keeps its luminance at 1),
//   mode luminosity:  g *= (w · light) / (w · (g · light))  (each texel keeps its luminance),
//   light' = light · (1 + opacity · (g − 1)).
// Without toning and in the normal and density modes g is one gain per channel for the whole
// frame, which on encoded values is the gain g^(1/2.2). With every light and tone at 0 the source
// is copied.
#include <algorithm>
#include <cmath>

#include "shaders/abi/kernels/look/ColorHead.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/TexelPairs.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::color_head;
using contract::Mode;

constexpr float density_per_light = 0.3f;
constexpr float density_per_tone = 0.15f;
constexpr float log2_of_10 = 3.32192809488736234787f;

Mode mode_of(std::int32_t value) {
  return value == static_cast<std::int32_t>(Mode::luminosity) || value == static_cast<std::int32_t>(Mode::density)
             ? static_cast<Mode>(value)
             : Mode::normal;
}

class ColorHead : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  ColorHead(const Arguments& args, const Grid& grid) : PixelFunction(args, grid) {
    const float strength = setting(args.value<float>(contract::strength), 0.0f, 1.0f, 0.0f);
    const float light = density_per_light * strength;
    head_ = {light * setting(args.value<float>(contract::cyan), -1.0f, 1.0f, 0.0f),
             light * setting(args.value<float>(contract::magenta), -1.0f, 1.0f, 0.0f),
             light * setting(args.value<float>(contract::yellow), -1.0f, 1.0f, 0.0f)};
    const float tone = density_per_tone * strength;
    shadows_ = tone * setting(args.value<float>(contract::shadows), -0.8f, 0.8f, 0.0f);
    midtones_ = tone * setting(args.value<float>(contract::midtones), -0.65f, 0.65f, 0.0f);
    highlights_ = tone * setting(args.value<float>(contract::highlights), -0.8f, 0.8f, 0.0f);
    preserve_exposure_ = setting(args.value<float>(contract::preserve_exposure), 0.0f, 1.0f, 0.0f);
    opacity_ = setting(args.value<float>(contract::opacity), 0.0f, 1.0f, 0.0f);
    mode_ = mode_of(args.value<std::int32_t>(contract::mode));
    per_texel_ = mode_ == Mode::luminosity || shadows_ != 0.0f || midtones_ != 0.0f || highlights_ != 0.0f;
    if (!per_texel_) encoded_gain_ = frame_gain();
    neutral_ = !per_texel_ && encoded_gain_.x == 1.0f && encoded_gain_.y == 1.0f && encoded_gain_.z == 1.0f;
  }

  void operator()(RowRange rows) const {
    if (neutral_) {
      copy_rows(rows);
      return;
    }
    if (!per_texel_) {
      const __m256 gain = _mm256_setr_ps(encoded_gain_.x, encoded_gain_.y, encoded_gain_.z, 1.0f, encoded_gain_.x,
                                         encoded_gain_.y, encoded_gain_.z, 1.0f);
      transform_pairs(rows, [gain](__m256 c) { return pairs::keep_alpha(_mm256_mul_ps(c, gain), c); });
      return;
    }
    transform_light_rows(rows, [this](float4* texels, Work work, std::size_t count, std::size_t, std::size_t) {
      // The tone of each texel: its luminance, encoded.
      float* tone = work.lane;
      for (std::size_t i = 0; i < count; ++i) tone[i] = working_space::luminance(texels[i]);
      fast::signed_pow(tone, count, working_space::inverse_gamma);
      // The negated density in stops, one plane per channel; exp2 makes it the gain.
      float* red = reinterpret_cast<float*>(work.texels);
      float* green = red + count;
      float* blue = green + count;
      for (std::size_t i = 0; i < count; ++i) {
        const float3 d = density(std::clamp(tone[i], 0.0f, 1.0f)) * -log2_of_10;
        red[i] = d.x;
        green[i] = d.y;
        blue[i] = d.z;
      }
      fast::exp2(red, 3 * count);
      const float3 w = working_space::luminance_weights;
      for (std::size_t i = 0; i < count; ++i) tone[i] = red[i] * w.x + green[i] * w.y + blue[i] * w.z;
      fast::signed_pow(tone, count, -preserve_exposure_);
      for (std::size_t i = 0; i < count; ++i) {
        float3 g = float3{red[i], green[i], blue[i]} * tone[i];
        if (mode_ == Mode::luminosity) g = g * keep_luminance(rgb(texels[i]), g);
        const float3 mixed = float3{1.0f, 1.0f, 1.0f} + (g - float3{1.0f, 1.0f, 1.0f}) * opacity_;
        texels[i] = make_float4(rgb(texels[i]) * mixed, texels[i].w);
      }
    });
  }

private:
  // The density the head adds at tone L.
  float3 density(float l) const {
    const float dark = 1.0f - l;
    const float tone = shadows_ * dark * dark + midtones_ * 2.0f * l * dark + highlights_ * l * l;
    float3 d = head_ + float3{-tone, 0.0f, tone};
    if (mode_ == Mode::density) {
      const float mean = (d.x + d.y + d.z) / 3.0f;
      d = d - float3{mean, mean, mean};
    }
    return d;
  }

  // The factor that gives light·g the luminance of light; 1 where either has none.
  static float keep_luminance(float3 light, float3 g) {
    const float before = dot(light, working_space::luminance_weights);
    const float after = dot(light * g, working_space::luminance_weights);
    return before > 0.0f && after > 0.0f ? before / after : 1.0f;
  }

  // The encoded gains of a head without toning, the same for every texel.
  float3 frame_gain() const {
    const float3 d = density(0.0f);
    const double g[3] = {std::pow(10.0, -d.x), std::pow(10.0, -d.y), std::pow(10.0, -d.z)};
    const double grey = working_space::luminance_weights.x * g[0] + working_space::luminance_weights.y * g[1] +
                        working_space::luminance_weights.z * g[2];
    const double norm = std::pow(grey, -static_cast<double>(preserve_exposure_));
    const auto encoded = [&](double gain) {
      return static_cast<float>(std::pow(1.0 + opacity_ * (gain * norm - 1.0), 1.0 / working_space::gamma));
    };
    return {encoded(g[0]), encoded(g[1]), encoded(g[2])};
  }

  float3 head_;
  float shadows_;
  float midtones_;
  float highlights_;
  float preserve_exposure_;
  float opacity_;
  Mode mode_;
  bool per_texel_;
  bool neutral_ = false;
  float3 encoded_gain_{1.0f, 1.0f, 1.0f};
};

}  // namespace

constinit const FunctionEntry kernel_color_head = function_entry<ColorHead>(contract::name);

}  // namespace morvalen::shaders
