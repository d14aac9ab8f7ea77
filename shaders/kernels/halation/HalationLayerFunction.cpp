// "kernel_halation_layer": adds the halation, the red-orange light that the film base scatters
// back into the emulsion around bright areas, to the source s (0), into the destination (1):
//   e_c  = w(Y(r))·max(r_c, 0),  w = smoothstep(low (8), high (9), ·)   the light each place emits
//   h_c  = max(q_c − e_c, 0)                    the light scattered beyond it (none inside an even area)
//   a_c  = mix(min(M_c / max(t, 2⁻¹⁰), 1), 1, clamp(g, 0, 1))   the matte at threshold t (7), let out
//                                                  beyond it by the global diffusion g (10)
//   halo = (a_r·h_r, ½·a_g·h_g, ½·β·a_g·h_g)     red, a weaker green spread narrower, blue only by the
//                                                  blue compensation β (12)
//   k    = opacity (6) · max(1 + p, 0) · n       p the power (13), n = 1 / (p − lowest power + 1) (11)
//   destination = (s.rgb + k·halo, s.a); with the mask view (5): (k·halo, s.a)
// all in linear light, where r, q and M are the reduced image (2), the blurred spread of emitted
// light (3) and the widened, blurred matte (4), sampled bilinearly at the destination's size.
// Nothing is clipped; at opacity 0 the source passes unchanged.
#include "shaders/abi/kernels/halation/HalationLayer.h"
#include "shaders/kernels/common/TexelRuns.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::halation_layer;
using planes::Planes;

class HalationLayer {
public:
  static constexpr const auto& arguments = contract::arguments;

  HalationLayer(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        source_(resampled_to(destination_, args.texture(contract::source))),
        reduced_(resampled_to(destination_, args.texture(contract::reduced))),
        spread_(resampled_to(destination_, args.texture(contract::spread))),
        mask_(resampled_to(destination_, args.texture(contract::mask))),
        window_(args.value<float>(contract::low), args.value<float>(contract::high)),
        mask_view_(args.value<std::uint8_t>(contract::mask_view) != 0),
        inverse_threshold_(1.0f / bounded(args.value<float>(contract::threshold), 1.0f / 1024.0f, 1.0e30f, 1.0f)),
        global_(unit_clamp(args.value<float>(contract::global_diffusion))),
        blue_(bounded(args.value<float>(contract::blue_compensation), 0.0f, 16.0f, 0.0f)),
        strength_(strength(args)),
        rows_(destination_, grid, {&source_, &reduced_, &spread_, &mask_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [this](float4* out, std::size_t count, const auto& in) {
      texel_runs::for_each_eight(out, count, in, [this](const auto& p) { return texels(p[0], p[1], p[2], p[3]); });
    });
  }

private:
  static float strength(const Arguments& args) {
    const float opacity = bounded(args.value<float>(contract::opacity), 0.0f, 1.0e3f, 0.0f);
    const float power = bounded(args.value<float>(contract::power), -1.0f, 1.0e3f, 0.0f);
    const float scale = bounded(args.value<float>(contract::power_scale), 0.0f, 1.0e3f, 0.0f);
    return opacity * (1.0f + power) * scale;
  }

  // Eight destination texels from the source s, reduced image r, spread q and matte M.
  Planes texels(const Planes& s, const Planes& r, const Planes& q, const Planes& m) const {
    using namespace texel_runs;
    const __m256 w = smooth_step(window_, luminance(r));
    const __m256 red = positive(q.r - w * positive(r.r)) * matte(m.r);
    const __m256 green = _mm256_set1_ps(0.5f) * positive(q.g - w * positive(r.g)) * matte(m.g);
    const Planes halo{_mm256_set1_ps(strength_) * red, _mm256_set1_ps(strength_) * green,
                      _mm256_set1_ps(strength_ * blue_) * green, _mm256_setzero_ps()};
    if (mask_view_) return {halo.r, halo.g, halo.b, s.a};
    return {s.r + halo.r, s.g + halo.g, s.b + halo.b, s.a + halo.a};
  }

  // Where the halation may show: the matte up to the threshold, and the global share beyond.
  __m256 matte(__m256 m) const {
    const __m256 inside = texel_runs::unit_clamp(m * _mm256_set1_ps(inverse_threshold_));
    return inside + (_mm256_set1_ps(1.0f) - inside) * _mm256_set1_ps(global_);
  }

  Texture destination_;
  ResampledInput source_;
  ResampledInput reduced_;
  ResampledInput spread_;
  ResampledInput mask_;
  SmoothStep window_;
  bool mask_view_;
  float inverse_threshold_;
  float global_;
  float blue_;
  float strength_;
  RowInputs<4> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_halation_layer = function_entry<HalationLayer>(contract::name);

}  // namespace morvalen::shaders
