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

// The shoulder and its mix, kept apart from the function so that a step holds its own copy.
struct Shoulder {
  float impact;
  float white;
  float knee;
  float width;
  float color_density;
  // log2(e) / width, negated: the exponent of the curve per unit above the knee (0 for a clip).
  float rate;

  // D(v) of eight, sixteen or thirty-two values.
  template <typename V>
  V operator()(V v) const {
    const V at_knee = lanes::splat<V>(knee);
    const V e = fast::exp2(lanes::max(lanes::splat<V>(0.0f), v - at_knee) * lanes::splat<V>(rate));
    const V curve = width >= min_shoulder ? at_knee + lanes::splat<V>(width) * (lanes::splat<V>(1.0f) - e)
                                          : lanes::splat<V>(white);
    const V toward = v + lanes::splat<V>(impact) * (curve - v);
    return lanes::select(lanes::greater(v, at_knee), toward, v);
  }

  // Eight, sixteen or thirty-two texels through the shoulder, in place; alpha is kept.
  template <typename P>
  void compress(P& p) const {
    using V = decltype(p.r);
    const V y = planes::dot3(p, working_space::luminance_weights);
    // On the luma: v · D(Y) / Y where the luma is above the knee.
    const auto luma_above = lanes::greater(y, lanes::splat<V>(knee));
    const V ratio = (*this)(y) / y;
    const V density = lanes::splat<V>(color_density);
    const auto mixed = [&](V c) {
      const V d = (*this)(c);
      const V on_luma = lanes::select(luma_above, c * ratio, c);
      return on_luma + (d - on_luma) * density;
    };
    p.r = mixed(p.r), p.g = mixed(p.g), p.b = mixed(p.b);
  }
};

class FilmCompression : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  FilmCompression(const Arguments& args, const Grid& grid) : PixelFunction(args, grid) {
    const float range = args.value<float>(contract::range);
    const float white = args.value<float>(contract::white_point);
    const float color_density = args.value<float>(contract::color_density);
    Shoulder& s = shoulder_;
    s.impact = setting(args.value<float>(contract::impact), 0.0f, 1.0f, 0.0f);
    if (!std::isfinite(range) || !std::isfinite(white) || !std::isfinite(color_density)) s.impact = 0.0f;
    s.white = std::clamp(white, 0.5f, 1.2f);
    s.knee = s.white * (1.0f - std::clamp(range, 0.0f, 0.9f));
    s.width = s.white - s.knee;
    s.color_density = std::clamp(color_density, 0.0f, 1.0f);
    s.rate = s.width >= min_shoulder ? -log2_of_e / s.width : 0.0f;
  }

  void operator()(RowRange rows) const {
    if (shoulder_.impact == 0.0f) {
      copy_rows(rows);
      return;
    }
    // Four powers a texel: long enough a chain to run four registers at once.
    transform_planes<4>(rows, [shoulder = shoulder_](auto& p) { shoulder.compress(p); });
  }

private:
  Shoulder shoulder_{};
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_film_compression = function_entry<FilmCompression>(contract::name);

}  // namespace morvalen::shaders
