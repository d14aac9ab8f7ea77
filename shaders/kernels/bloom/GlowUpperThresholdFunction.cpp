// "kernel_glowUpperThreshold": the highlights of the source (0) that glow, into the destination
// (1), with a soft knee of half-width k = f·t around the threshold t (2), f the falloff (3):
//   c(Y) = 0 for Y ≤ t − k;  (Y − t + k)² / 4k for Y < t + k;  Y − t above
//   destination = (max(x.rgb, 0) · c(Y) / Y, x.a)    (0 where Y ≤ 0)
// Y the Rec.709 luminance of the linear source. c is continuous with its slope, and exactly 0
// below the knee, so a picture without highlights gives no glow at all.
#include "shaders/abi/kernels/bloom/GlowUpperThreshold.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::glow_upper_threshold;

class GlowUpperThreshold {
public:
  static constexpr const auto& arguments = contract::arguments;

  GlowUpperThreshold(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        source_(resampled_to(destination_, args.texture(contract::source), ResampleFilter::box)),
        threshold_(bounded(args.value<float>(contract::threshold), 0.0f, 1.0e30f, 1.0f)),
        knee_(threshold_ * unit_clamp(args.value<float>(contract::falloff))),
        rows_(destination_, grid, {&source_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [this](float4* out, std::size_t count, const auto& in) {
      for (std::size_t x = 0; x < count; ++x) {
        const float4 light = in[0][x];
        const float y = luminance(light);
        const float gain = y > 0.0f ? glow(y) / y : 0.0f;
        out[x] = make_float4(max(rgb(light), float3{0.0f, 0.0f, 0.0f}) * gain, light.w);
      }
    });
  }

private:
  float glow(float y) const {
    const float over = y - threshold_;
    if (over >= knee_) return over;
    if (over <= -knee_) return 0.0f;
    const float t = over + knee_;
    return t * t / (4.0f * knee_);
  }

  Texture destination_;
  ResampledInput source_;
  float threshold_;
  float knee_;
  RowInputs<1> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_glowUpperThreshold = function_entry<GlowUpperThreshold>(contract::name);

}  // namespace morvalen::shaders
