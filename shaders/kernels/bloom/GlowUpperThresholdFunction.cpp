// "kernel_glowUpperThreshold": the highlights of the source (0) that glow, into the destination
// (1), with a soft knee of half-width k = f·t around the threshold t (2), f the falloff (3):
//   c(Y) = 0 for Y ≤ t − k;  (Y − t + k)² / 4k for Y < t + k;  Y − t above
//   destination = (max(x.rgb, 0) · c(Y) / Y, x.a)    (0 where Y ≤ 0)
// Y the Rec.709 luminance of the linear source. c is continuous with its slope, and exactly 0
// below the knee, so a picture without highlights gives no glow at all.
#include "shaders/abi/kernels/bloom/GlowUpperThreshold.h"
#include "shaders/kernels/common/TexelRuns.h"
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
      texel_runs::for_each_eight(out, count, in, [this](const auto& p) {
        using texel_runs::not_below_zero;
        const planes::Planes& light = p[0];
        const __m256 y = texel_runs::luminance(light);
        const __m256 above = _mm256_cmp_ps(y, _mm256_setzero_ps(), _CMP_GT_OQ);
        const __m256 gain = _mm256_and_ps(above, glow(y) / y);
        return planes::Planes{not_below_zero(light.r) * gain, not_below_zero(light.g) * gain,
                              not_below_zero(light.b) * gain, light.a};
      });
    });
  }

private:
  // c(y) of each lane: the part above the threshold, eased in across the knee.
  __m256 glow(__m256 y) const {
    const __m256 knee = _mm256_set1_ps(knee_);
    const __m256 over = y - _mm256_set1_ps(threshold_);
    const __m256 t = over + knee;
    const __m256 eased = t * t / _mm256_set1_ps(4.0f * knee_);
    const __m256 below = _mm256_cmp_ps(over, _mm256_set1_ps(-knee_), _CMP_LE_OQ);
    const __m256 past = _mm256_cmp_ps(over, knee, _CMP_GE_OQ);
    return _mm256_blendv_ps(_mm256_andnot_ps(below, eased), over, past);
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
