// "kernel_glowBlendInverseMask" and "kernel_glowMaskBlender": the glow x of the source (0)
// weighed by a mask m (2) sampled bilinearly at the destination's size (1), m = clamp(mask.r, 0, 1):
//   inverse mask  destination = (x.rgb · m, x.a)                 held back inside wide bright areas
//   mask blender  destination = (x.rgb · (1 − m·(1 − L)), x.a)   held back near strong edges, where
//                 L = clamp(Y(x), 0, 1) keeps the glow of strong lights, whose own outline is an
//                 edge too, and holds back that of faint highlights on detailed surfaces
// Y the Rec.709 luminance.
#include "shaders/abi/kernels/bloom/GlowMask.h"
#include "shaders/kernels/common/TexelRuns.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::glow_mask;

template <bool Complement>
class GlowMask {
public:
  static constexpr const auto& arguments = contract::arguments;

  GlowMask(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        source_(resampled_to(destination_, args.texture(contract::source))),
        mask_(resampled_to(destination_, args.texture(contract::mask))),
        rows_(destination_, grid, {&source_, &mask_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [](float4* out, std::size_t count, const auto& in) {
      texel_runs::for_each_eight(out, count, in, [](const auto& p) {
        using texel_runs::unit_clamp;
        const planes::Planes& glow = p[0];
        const __m256 m = unit_clamp(p[1].r);
        __m256 weight = m;
        if constexpr (Complement) {
          const __m256 one = _mm256_set1_ps(1.0f);
          weight = one - m * (one - unit_clamp(texel_runs::luminance(glow)));
        }
        return planes::Planes{glow.r * weight, glow.g * weight, glow.b * weight, glow.a};
      });
    });
  }

private:
  Texture destination_;
  ResampledInput source_;
  ResampledInput mask_;
  RowInputs<2> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_glowBlendInverseMask =
    function_entry<GlowMask<false>>(contract::inverse_mask_name);
constinit const FunctionEntry kernel_glowMaskBlender = function_entry<GlowMask<true>>(contract::mask_blender_name);

}  // namespace morvalen::shaders
