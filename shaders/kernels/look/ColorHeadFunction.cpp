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
#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/TexelPairs.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Lanes.h"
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
    // Toning adds no density to green: outside the density mode its gain is the same everywhere.
    green_gain_ = _mm256_cvtss_f32(fast::exp2(_mm256_set1_ps(head_.y * -log2_of_10)));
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
    // Its chain of encodes and powers is long enough to run four registers at once.
    transform_light_planes<4>(rows, [this](auto& p) { print(p); });
  }

private:
  // Eight, sixteen or a group of sixteens of texels of light through the head with toning, in place.
  template <typename P>
  void print(P& p) const {
    using V = decltype(p.r);
    const V zero = lanes::splat<V>(0.0f);
    const V one = lanes::splat<V>(1.0f);
    // The tone of each texel: its luminance, encoded, held to [0, 1].
    const V encoded = working_space::encode(planes::dot3(p, working_space::luminance_weights));
    const V l = lanes::min(lanes::max(encoded, zero), one);
    // The density the head adds, and the gain 10^(−d) of each channel.
    V d[3];
    density(l, d);
    const auto gain_of = [](V density) { return fast::exp2(density * lanes::splat<V>(-log2_of_10)); };
    d[0] = gain_of(d[0]);
    d[1] = mode_ == Mode::density ? gain_of(d[1]) : lanes::splat<V>(green_gain_);
    d[2] = gain_of(d[2]);
    const float3 w = working_space::luminance_weights;
    P g{d[0], d[1], d[2], p.a};
    // The gains lie within [0.1, 10], so their grey is positive and its power 0 is exactly 1.
    if (preserve_exposure_ != 0.0f) {
      const V norm = fast::signed_pow(planes::dot3(g, w), lanes::splat<V>(-preserve_exposure_));
      g = {d[0] * norm, d[1] * norm, d[2] * norm, p.a};
    }
    if (mode_ == Mode::luminosity) {
      // The factor that gives light·g the luminance of light; 1 where either has none.
      const V before = planes::dot3(p, w);
      const V after = planes::dot3(P{p.r * g.r, p.g * g.g, p.b * g.b, p.a}, w);
      const auto both = lanes::both(lanes::greater(before, zero), lanes::greater(after, zero));
      const V factor = lanes::select(both, before / after, one);
      g = {g.r * factor, g.g * factor, g.b * factor, p.a};
    }
    const V opacity = lanes::splat<V>(opacity_);
    const auto mixed = [&](V light, V gain) { return light * (one + (gain - one) * opacity); };
    p.r = mixed(p.r, g.r), p.g = mixed(p.g, g.g), p.b = mixed(p.b, g.b);
  }

  // The density d (red, green, blue) the head adds at tone L, for eight, sixteen or a group of sixteens of tones.
  template <typename V>
  void density(V l, V (&d)[3]) const {
    const V dark = lanes::splat<V>(1.0f) - l;
    const V shadows = lanes::splat<V>(shadows_) * dark * dark;
    const V midtones = lanes::splat<V>(midtones_ * 2.0f) * l * dark;
    const V highlights = lanes::splat<V>(highlights_) * l * l;
    const V tone = shadows + midtones + highlights;
    d[0] = lanes::splat<V>(head_.x) - tone;
    d[1] = lanes::splat<V>(head_.y);
    d[2] = lanes::splat<V>(head_.z) + tone;
    if (mode_ == Mode::density) {
      const V mean = (d[0] + d[1] + d[2]) / lanes::splat<V>(3.0f);
      for (V& c : d) c = c - mean;
    }
  }

  // The encoded gains of a head without toning, the same for every texel.
  float3 frame_gain() const {
    __m256 head[3];
    density(_mm256_setzero_ps(), head);
    const float3 d{_mm256_cvtss_f32(head[0]), _mm256_cvtss_f32(head[1]), _mm256_cvtss_f32(head[2])};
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
  float green_gain_;
};

}  // namespace

constinit const FunctionEntry kernel_color_head = function_entry<ColorHead>(contract::name);

}  // namespace morvalen::shaders
