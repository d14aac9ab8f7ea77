// "kernel_halation_bloom_mixer": the source S (0) with the layers of its halation and bloom, in
// linear light, into the destination (1):
//   H = the source with its halation (3) when the halation is on (5), else S
//   b = the bloom's light alone (2) when the bloom is on (4), else 0
//   destination = (H.rgb + b, S.a); with a mask view on, the light of the effects alone:
//   ((halation view (7) ? H.rgb − S.rgb : 0) + (bloom view (6) ? b : 0), S.a)
// Layers of another size are sampled bilinearly at the destination's size; a layer whose effect
// is off is never read.
#include "shaders/abi/kernels/mixer/HalationBloomMixer.h"
#include "shaders/kernels/common/TexelRuns.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::halation_bloom_mixer;
using planes::Planes;

class HalationBloomMixer {
public:
  static constexpr const auto& arguments = contract::arguments;

  HalationBloomMixer(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        source_(resampled_to(destination_, args.texture(contract::source))),
        bloom_(resampled_to(destination_, args.texture(contract::bloom))),
        halation_(resampled_to(destination_, args.texture(contract::halation))),
        bloom_on_(flag(args, contract::bloom_enabled)),
        halation_on_(flag(args, contract::halation_enabled)),
        bloom_view_(bloom_on_ && flag(args, contract::bloom_mask_view)),
        halation_view_(halation_on_ && flag(args, contract::halation_mask_view)),
        rows_(destination_, grid, {&source_, bloom_on_ ? &bloom_ : &source_, halation_on_ ? &halation_ : &source_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [this](float4* out, std::size_t count, const auto& in) {
      texel_runs::for_each_eight(out, count, in, [this](const auto& p) { return texels(p[0], p[1], p[2]); });
    });
  }

private:
  // Eight destination texels from the source s and the layers of the bloom and the halation.
  Planes texels(const Planes& s, const Planes& bloom, const Planes& h) const {
    const __m256 zero = _mm256_setzero_ps();
    const Planes b = bloom_on_ ? bloom : Planes{zero, zero, zero, zero};
    if (!bloom_view_ && !halation_view_) return {h.r + b.r, h.g + b.g, h.b + b.b, s.a};
    const auto light = [&](__m256 source, __m256 bloom_light, __m256 halation) {
      return (halation_view_ ? halation - source : zero) + (bloom_view_ ? bloom_light : zero);
    };
    return {light(s.r, b.r, h.r), light(s.g, b.g, h.g), light(s.b, b.b, h.b), s.a};
  }

  static bool flag(const Arguments& args, std::uint32_t index) { return args.value<std::uint8_t>(index) != 0; }

  Texture destination_;
  ResampledInput source_;
  ResampledInput bloom_;
  ResampledInput halation_;
  bool bloom_on_;
  bool halation_on_;
  bool bloom_view_;
  bool halation_view_;
  RowInputs<3> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_halation_bloom_mixer = function_entry<HalationBloomMixer>(contract::name);

}  // namespace morvalen::shaders
