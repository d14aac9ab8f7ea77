// "kernel_ca_reduction_overlay": where the chromatic-aberration reduction corrects, from the
// reduced image r (0), its edge mask E (2, possibly the destination itself) and its blur b (3):
//   δ = max_c |q_c(r) − q_c(b)|,  f = δ / (δ + 0.05)   a colour fringe: chromaticity q = rgb / Y
//                                                       that departs from its surroundings
//   m = clamp(a · clamp(E.r, 0, 1) · mix(f, 1, clamp(β, 0, 1)), 0, 1),  destination = (m, m, m, m)
// with the amount a (4) and the detail bias β (5), which lets edges count without a visible
// fringe; Y the Rec.709 luminance. Where the blur leaves the image as it was, f is 0.
#include "shaders/abi/kernels/ca_reduction/CaReductionOverlay.h"
#include "shaders/kernels/ca_reduction/Chromaticity.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::ca_reduction_overlay;

class CaReductionOverlay {
public:
  static constexpr const auto& arguments = contract::arguments;

  CaReductionOverlay(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        image_(resampled_to(destination_, args.texture(contract::source))),
        edges_(resampled_to(destination_, args.texture(contract::edges))),
        blurred_(resampled_to(destination_, args.texture(contract::blurred))),
        amount_(bounded(args.value<float>(contract::amount), 0.0f, 1.0e3f, 0.0f)),
        bias_(unit_clamp(args.value<float>(contract::detail_bias))),
        rows_(destination_, grid, {&image_, &edges_, &blurred_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [this](float4* out, std::size_t count, const auto& in) {
      texel_runs::for_each_eight(out, count, in, [this](const auto& p) {
        const planes::Planes image = chromaticity(p[0], texel_runs::luminance(p[0]));
        const planes::Planes blurred = chromaticity(p[2], texel_runs::luminance(p[2]));
        const __m256 sign = _mm256_set1_ps(-0.0f);
        const __m256 dr = _mm256_andnot_ps(sign, image.r - blurred.r);
        const __m256 dg = _mm256_andnot_ps(sign, image.g - blurred.g);
        const __m256 db = _mm256_andnot_ps(sign, image.b - blurred.b);
        const auto larger = [](__m256 a, __m256 b) { return _mm256_blendv_ps(b, a, _mm256_cmp_ps(a, b, _CMP_GT_OQ)); };
        const __m256 departure = _mm256_blendv_ps(larger(dg, db), larger(dr, db), _mm256_cmp_ps(dr, dg, _CMP_GT_OQ));
        const __m256 fringe = departure / (departure + _mm256_set1_ps(0.05f));
        const __m256 weight = fringe + (_mm256_set1_ps(1.0f) - fringe) * _mm256_set1_ps(bias_);
        const __m256 m = texel_runs::unit_clamp(_mm256_set1_ps(amount_) * texel_runs::unit_clamp(p[1].r) * weight);
        return planes::Planes{m, m, m, m};
      });
    });
  }

private:
  Texture destination_;
  ResampledInput image_;
  ResampledInput edges_;
  ResampledInput blurred_;
  float amount_;
  float bias_;
  RowInputs<3> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_ca_reduction_overlay = function_entry<CaReductionOverlay>(contract::name);

}  // namespace morvalen::shaders
