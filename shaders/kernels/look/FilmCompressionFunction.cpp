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
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/FastMath.h"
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
    transform_rows(rows, [this](float4* texels, Work work, std::size_t count, std::size_t, std::size_t) {
      // e^(−(v − k) / s) for the three channels and the luma, in one run of exp2.
      const float rate = shoulder_ >= min_shoulder ? -log2_of_e / shoulder_ : 0.0f;
      for (std::size_t i = 0; i < count; ++i) {
        const float4 c = texels[i];
        const float4 v{c.x, c.y, c.z, working_space::luminance(c)};
        work.texels[i] = map(v, [&](float x) { return std::max(x - knee_, 0.0f) * rate; });
      }
      fast::exp2(reinterpret_cast<float*>(work.texels), 4 * count);
      for (std::size_t i = 0; i < count; ++i) {
        const float4 c = texels[i];
        const float4 e = work.texels[i];
        const float3 per_channel{compress(c.x, e.x), compress(c.y, e.y), compress(c.z, e.z)};
        const float y = working_space::luminance(c);
        const float3 on_luma = y > knee_ ? rgb(c) * (compress(y, e.w) / y) : rgb(c);
        texels[i] = make_float4(on_luma + (per_channel - on_luma) * color_density_, c.w);
      }
    });
  }

private:
  // D(v), given e^(−(v − k) / s).
  float compress(float v, float e) const {
    if (!(v > knee_)) return v;
    const float shoulder = shoulder_ >= min_shoulder ? knee_ + shoulder_ * (1.0f - e) : white_;
    return v + impact_ * (shoulder - v);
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
