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
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::halation_layer;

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
      const float4* source = in[0];
      const float4* reduced = in[1];
      const float4* spread = in[2];
      const float4* mask = in[3];
      for (std::size_t x = 0; x < count; ++x) {
        const float4 r = reduced[x];
        const float w = window_(luminance(r));
        const float red = positive(spread[x].x - w * positive(r.x)) * matte(mask[x].x);
        const float green = 0.5f * positive(spread[x].y - w * positive(r.y)) * matte(mask[x].y);
        const float4 halo{strength_ * red, strength_ * green, strength_ * blue_ * green, 0.0f};
        const float4 s = source[x];
        out[x] = mask_view_ ? float4{halo.x, halo.y, halo.z, s.w} : s + halo;
      }
    });
  }

private:
  static float strength(const Arguments& args) {
    const float opacity = bounded(args.value<float>(contract::opacity), 0.0f, 1.0e3f, 0.0f);
    const float power = bounded(args.value<float>(contract::power), -1.0f, 1.0e3f, 0.0f);
    const float scale = bounded(args.value<float>(contract::power_scale), 0.0f, 1.0e3f, 0.0f);
    return opacity * (1.0f + power) * scale;
  }

  // Where the halation may show: the matte up to the threshold, and the global share beyond.
  float matte(float m) const {
    const float inside = unit_clamp(m * inverse_threshold_);
    return inside + (1.0f - inside) * global_;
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
