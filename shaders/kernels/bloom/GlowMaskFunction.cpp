// "kernel_glowBlendInverseMask" and "kernel_glowMaskBlender": the glow x of the source (0)
// weighed by a mask m (2) sampled bilinearly at the destination's size (1), m = clamp(mask.r, 0, 1):
//   inverse mask  destination = (x.rgb · m, x.a)                 held back inside wide bright areas
//   mask blender  destination = (x.rgb · (1 − m·(1 − L)), x.a)   held back near strong edges, where
//                 L = clamp(Y(x), 0, 1) keeps the glow of strong lights, whose own outline is an
//                 edge too, and holds back that of faint highlights on detailed surfaces
// Y the Rec.709 luminance.
#include "shaders/abi/kernels/bloom/GlowMask.h"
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
      for (std::size_t x = 0; x < count; ++x) {
        const float m = unit_clamp(in[1][x].x);
        const float4 glow = in[0][x];
        const float weight = Complement ? 1.0f - m * (1.0f - unit_clamp(luminance(glow))) : m;
        out[x] = make_float4(rgb(glow) * weight, glow.w);
      }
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
