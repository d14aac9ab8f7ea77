// "kernel_halation_bloom_mixer": the source S (0) with the layers of its halation and bloom, in
// linear light, into the destination (1):
//   H = the source with its halation (3) when the halation is on (5), else S
//   b = the bloom's light alone (2) when the bloom is on (4), else 0
//   destination = (H.rgb + b, S.a); with a mask view on, the light of the effects alone:
//   ((halation view (7) ? H.rgb − S.rgb : 0) + (bloom view (6) ? b : 0), S.a)
// Layers of another size are sampled bilinearly at the destination's size; a layer whose effect
// is off is never read.
#include "shaders/abi/kernels/mixer/HalationBloomMixer.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::halation_bloom_mixer;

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
    const bool view = bloom_view_ || halation_view_;
    rows_(rows, [&](float4* out, std::size_t count, const auto& in) {
      const float4* source = in[0];
      const float4* bloom = in[1];
      const float4* halation = in[2];
      for (std::size_t x = 0; x < count; ++x) {
        const float3 s = rgb(source[x]);
        const float3 b = bloom_on_ ? rgb(bloom[x]) : float3{0.0f, 0.0f, 0.0f};
        float3 light = rgb(halation[x]) + b;
        if (view) {
          light = (halation_view_ ? rgb(halation[x]) - s : float3{0.0f, 0.0f, 0.0f}) +
                  (bloom_view_ ? b : float3{0.0f, 0.0f, 0.0f});
        }
        out[x] = make_float4(light, source[x].w);
      }
    });
  }

private:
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
