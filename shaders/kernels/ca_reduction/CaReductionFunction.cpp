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
      for (std::size_t x = 0; x < count; ++x) {
        const float4 s = in[0][x];
        const float4 average = in[2][x];
        const float m = unit_clamp(in[1][x].x);
        const float y = luminance(s);
        out[x] = s;
        if (m > 0.0f && y > 0.0f && luminance(average) > chromaticity_floor) {
          const float3 corrected = chromaticity(average) * y;
          out[x] = make_float4(rgb(s) * (1.0f - m) + corrected * m, s.w);
        }
      }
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
