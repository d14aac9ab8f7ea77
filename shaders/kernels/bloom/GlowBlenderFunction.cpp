// "kernel_glowBlender": lays the glow over the full-resolution image s (2), in linear light. The
// glow is the two parts of a lens's spread of light: the core close around the lights, the
// emitter e (3), and the wide halo, the blurred glow b (0); the lights-mask level λ (5), held to
// [0, 1], moves light from the halo into the core:
//   c    = mix(b.rgb, e.rgb, λ / 2)
//   g    = max(Y(c) + σ·(c − Y(c)), 0)      at saturation σ (7)
//   destination = (s.rgb + impact (6) · g, s.a); with the mask view (4): (impact · g, s.a)
// Y the Rec.709 luminance; b and e sampled bilinearly at the destination's size (1). Nothing is
// clipped; where there is no glow the image passes unchanged.
#include "shaders/abi/kernels/bloom/GlowBlender.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::glow_blender;

class GlowBlender {
public:
  static constexpr const auto& arguments = contract::arguments;

  GlowBlender(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        glow_(resampled_to(destination_, args.texture(contract::source))),
        image_(resampled_to(destination_, args.texture(contract::image))),
        emitter_(resampled_to(destination_, args.texture(contract::emitter))),
        mask_view_(args.value<std::uint8_t>(contract::mask_view) != 0),
        core_(0.5f * unit_clamp(args.value<float>(contract::lights_mask_level))),
        impact_(bounded(args.value<float>(contract::impact), 0.0f, 1.0e3f, 0.0f)),
        saturation_(bounded(args.value<float>(contract::saturation), 0.0f, 1.0e3f, 1.0f)),
        rows_(destination_, grid, {&glow_, &image_, &emitter_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [this](float4* out, std::size_t count, const auto& in) {
      for (std::size_t x = 0; x < count; ++x) {
        const float4 c = in[0][x] * (1.0f - core_) + in[2][x] * core_;
        const float grey = luminance(c);
        const float3 g =
            max(float3{grey, grey, grey} + (rgb(c) - float3{grey, grey, grey}) * saturation_, float3{0.0f, 0.0f, 0.0f});
        const float3 glow = g * impact_;
        const float4 s = in[1][x];
        out[x] = mask_view_ ? make_float4(glow, s.w) : make_float4(rgb(s) + glow, s.w);
      }
    });
  }

private:
  Texture destination_;
  ResampledInput glow_;
  ResampledInput image_;
  ResampledInput emitter_;
  bool mask_view_;
  float core_;
  float impact_;
  float saturation_;
  RowInputs<3> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_glowBlender = function_entry<GlowBlender>(contract::name);

}  // namespace morvalen::shaders
