// "kernel_glowReveresedEdges": how much of each texel of the glow source (0) is highlight,
//   p = clamp(Y(x), 0, 1),  destination = (v, v, v, 1),  v = 1 − p when reversed (2), else p,
// Y the Rec.709 luminance. Blurred wide, the reversed form is low inside wide bright areas and 1
// around small lights, which lets the glow of a lamp through and holds back that of a sky.
#include "shaders/abi/kernels/bloom/GlowReversedEdges.h"
#include "shaders/kernels/common/TexelRuns.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::glow_reversed_edges;

class GlowReversedEdges {
public:
  static constexpr const auto& arguments = contract::arguments;

  GlowReversedEdges(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        source_(resampled_to(destination_, args.texture(contract::source), ResampleFilter::box)),
        reversed_(args.value<std::uint8_t>(contract::reversed) != 0),
        rows_(destination_, grid, {&source_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [this](float4* out, std::size_t count, const auto& in) {
      texel_runs::for_each_eight(out, count, in, [this](const auto& p) {
        const __m256 share = texel_runs::unit_clamp(texel_runs::luminance(p[0]));
        const __m256 v = reversed_ ? _mm256_set1_ps(1.0f) - share : share;
        return planes::Planes{v, v, v, _mm256_set1_ps(1.0f)};
      });
    });
  }

private:
  Texture destination_;
  ResampledInput source_;
  bool reversed_;
  RowInputs<1> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_glowReveresedEdges = function_entry<GlowReversedEdges>(contract::name);

}  // namespace morvalen::shaders
