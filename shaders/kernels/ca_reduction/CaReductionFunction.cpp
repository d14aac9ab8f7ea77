// "kernel_ca_reduction": pulls the colour of the source x (0) toward the averaged chromaticity
// of the image a (3) where the mask m (2) says, keeping the luminance:
//   c = a.rgb · Y(x) / Y(a)   (x itself where Y(x) ≤ 0 or Y(a) is black)
//   destination = (mix(x.rgb, c, clamp(m.r, 0, 1)), x.a)
// Y the Rec.709 luminance of linear light, so Y(c) = Y(x); m and a are sampled bilinearly at the
// destination's size (1). Where the mask is 0 the source passes unchanged.
#include "shaders/abi/kernels/ca_reduction/CaReduction.h"
#include "shaders/kernels/ca_reduction/Chromaticity.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::ca_reduction;

class CaReduction {
public:
  static constexpr const auto& arguments = contract::arguments;

  CaReduction(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        source_(resampled_to(destination_, args.texture(contract::source))),
        mask_(resampled_to(destination_, args.texture(contract::mask))),
        average_(resampled_to(destination_, args.texture(contract::average))),
        rows_(destination_, grid, {&source_, &mask_, &average_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [](float4* out, std::size_t count, const auto& in) {
      texel_runs::for_each_eight(out, count, in, [](const auto& p) {
        const planes::Planes& s = p[0];
        const planes::Planes& average = p[2];
        const __m256 zero = _mm256_setzero_ps();
        const __m256 m = texel_runs::unit_clamp(p[1].r);
        const __m256 y = texel_runs::luminance(s);
        const __m256 average_y = texel_runs::luminance(average);
        const __m256 corrects =
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(m, zero, _CMP_GT_OQ), _mm256_cmp_ps(y, zero, _CMP_GT_OQ)),
                          _mm256_cmp_ps(average_y, _mm256_set1_ps(chromaticity_floor), _CMP_GT_OQ));
        const planes::Planes q = chromaticity(average, average_y);
        const __m256 keep = _mm256_set1_ps(1.0f) - m;
        const auto mixed = [&](__m256 source, __m256 chroma) {
          return _mm256_blendv_ps(source, source * keep + chroma * y * m, corrects);
        };
        return planes::Planes{mixed(s.r, q.r), mixed(s.g, q.g), mixed(s.b, q.b), s.a};
      });
    });
  }

private:
  Texture destination_;
  ResampledInput source_;
  ResampledInput mask_;
  ResampledInput average_;
  RowInputs<3> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_ca_reduction = function_entry<CaReduction>(contract::name);

}  // namespace morvalen::shaders
