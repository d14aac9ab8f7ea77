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
#include "shaders/kernels/common/TexelRuns.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::glow_blender;
using planes::Planes;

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
      texel_runs::for_each_eight(out, count, in, [this](const auto& p) { return texels(p[0], p[1], p[2]); });
    });
  }

private:
  // Eight destination texels from the blurred glow b, the image s and the emitter e.
  Planes texels(const Planes& b, const Planes& s, const Planes& e) const {
    using namespace texel_runs;
    const __m256 halo_share = _mm256_set1_ps(1.0f - core_);
    const __m256 core = _mm256_set1_ps(core_);
    const Planes c{b.r * halo_share + e.r * core, b.g * halo_share + e.g * core, b.b * halo_share + e.b * core, b.a};
    const __m256 grey = luminance(c);
    const __m256 saturation = _mm256_set1_ps(saturation_);
    const __m256 impact = _mm256_set1_ps(impact_);
    const auto glow = [&](__m256 channel) { return not_below_zero(grey + (channel - grey) * saturation) * impact; };
    if (mask_view_) return {glow(c.r), glow(c.g), glow(c.b), s.a};
    return {s.r + glow(c.r), s.g + glow(c.g), s.b + glow(c.b), s.a};
  }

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
