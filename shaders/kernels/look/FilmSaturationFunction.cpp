// "kernel_film_saturation": colour scaled about the luminance, in linear light,
//   light' = Y + k · (light − Y),  Y = w · light (Rec.709 weights),
//   k = saturation · (1 + vibrance · (1 − chroma)),  chroma = (max − min) / max of the texel's
//   light, in [0, 1],
// so the luminance is kept, saturation 0 leaves grey and vibrance reaches weak colours more than
// strong ones. Saturation 1 with vibrance 0 copies the source.
#include <algorithm>

#include "shaders/abi/kernels/look/FilmSaturation.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/Lanes.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::film_saturation;

class FilmSaturation : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  FilmSaturation(const Arguments& args, const Grid& grid)
      : PixelFunction(args, grid),
        vibrance_(setting(args.value<float>(contract::vibrance), -1.0f, 1.0f, 0.0f)),
        saturation_(setting(args.value<float>(contract::saturation), 0.0f, 1.0f, 1.0f)) {}

  void operator()(RowRange rows) const {
    if (saturation_ == 1.0f && vibrance_ == 0.0f) {
      copy_rows(rows);
      return;
    }
    transform_light_planes(rows, [this](auto& p) { saturate(p); });
  }

private:
  // Eight, sixteen or thirty-two texels of light, in place.
  template <typename P>
  void saturate(P& p) const {
    using V = decltype(p.r);
    const V zero = lanes::splat<V>(0.0f);
    const V one = lanes::splat<V>(1.0f);
    const V y = planes::dot3(p, working_space::luminance_weights);
    const V high = lanes::max(lanes::max(p.r, p.g), p.b);
    const V low = lanes::min(lanes::min(p.r, p.g), p.b);
    const V spread = lanes::min(lanes::max((high - low) / high, zero), one);
    const V chroma = lanes::keep(lanes::greater(high, zero), spread);
    const V k = lanes::splat<V>(saturation_) * (one + lanes::splat<V>(vibrance_) * (one - chroma));
    const auto saturated = [&](V c) { return y + (c - y) * k; };
    p.r = saturated(p.r), p.g = saturated(p.g), p.b = saturated(p.b);
  }

  float vibrance_;
  float saturation_;
};

}  // namespace

constinit const FunctionEntry kernel_film_saturation = function_entry<FilmSaturation>(contract::name);

}  // namespace morvalen::shaders
