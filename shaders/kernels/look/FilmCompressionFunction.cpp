// "kernel_morvalen_film_compression": a film shoulder on the encoded values. With the white
// point w, the knee k = w · (1 − range) and the shoulder's width s = w − k,
//   C(v) = v for v ≤ k,  k + s · (1 − e^(−(v − k) / s)) above (C(v) = min(v, w) when s is 0),
//   D(v) = v + impact · (C(v) − v),
// which meets the straight line with its slope at the knee and approaches w without reaching it.
//   per channel:  a_c = D(v_c)                  (bright colours roll off towards white, like film)
//   on luma:      b = v · D(Y) / Y               (Y the Rec.709 luma; hue and saturation kept)
//   v' = b + color_density · (a − b).
// Values below the knee are untouched; impact 0 copies the source.
#include <algorithm>
#include <cmath>

#include "shaders/abi/kernels/look/FilmCompression.h"
#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Lanes.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::film_compression;

constexpr float log2_of_e = 1.44269504088896340736f;
// Narrower shoulders are a clip at the white point.
constexpr float min_shoulder = 1e-6f;

class FilmCompression : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  FilmCompression(const Arguments& args, const Grid& grid) : PixelFunction(args, grid) {
    const float range = args.value<float>(contract::range);
    const float white = args.value<float>(contract::white_point);
    const float color_density = args.value<float>(contract::color_density);
    impact_ = setting(args.value<float>(contract::impact), 0.0f, 1.0f, 0.0f);
    if (!std::isfinite(range) || !std::isfinite(white) || !std::isfinite(color_density)) impact_ = 0.0f;
    white_ = std::clamp(white, 0.5f, 1.2f);
    knee_ = white_ * (1.0f - std::clamp(range, 0.0f, 0.9f));
    shoulder_ = white_ - knee_;
    color_density_ = std::clamp(color_density, 0.0f, 1.0f);
  }

  void operator()(RowRange rows) const {
    if (impact_ == 0.0f) {
      copy_rows(rows);
      return;
    }
    transform_planes(rows, [this](auto& p) { compress(p); });
  }

private:
  // D(v) of eight or sixteen values.
  template <typename V>
  V shouldered(V v) const {
    const V knee = lanes::splat<V>(knee_);
    const float rate = shoulder_ >= min_shoulder ? -log2_of_e / shoulder_ : 0.0f;
    const V e = fast::exp2(lanes::max(lanes::splat<V>(0.0f), v - knee) * lanes::splat<V>(rate));
    const V shoulder = shoulder_ >= min_shoulder ? knee + lanes::splat<V>(shoulder_) * (lanes::splat<V>(1.0f) - e)
                                                 : lanes::splat<V>(white_);
    const V toward = v + lanes::splat<V>(impact_) * (shoulder - v);
    return lanes::select(lanes::greater(v, knee), toward, v);
  }

  // Eight or sixteen texels through the shoulder, in place; alpha is kept.
  template <typename P>
  void compress(P& p) const {
    using V = decltype(p.r);
    const V y = planes::dot3(p, working_space::luminance_weights);
    // On the luma: v · D(Y) / Y where the luma is above the knee.
    const auto luma_above = lanes::greater(y, lanes::splat<V>(knee_));
    const V ratio = shouldered(y) / y;
    const V color_density = lanes::splat<V>(color_density_);
    const auto mixed = [&](V c) {
      const V d = shouldered(c);
      const V on_luma = lanes::select(luma_above, c * ratio, c);
      return on_luma + (d - on_luma) * color_density;
    };
    p.r = mixed(p.r), p.g = mixed(p.g), p.b = mixed(p.b);
  }

  float impact_;
  float white_;
  float knee_;
  float shoulder_;
  float color_density_;
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_film_compression = function_entry<FilmCompression>(contract::name);

}  // namespace morvalen::shaders
