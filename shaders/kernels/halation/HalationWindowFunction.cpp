// "kernel_halation_mask" and "kernel_halation_contrast": the bright areas of the source (0) that
// cause halation, through the exposure window w = smoothstep(low (2), high (3), Y(x)), Y the
// Rec.709 luminance of the linear source averaged over the area of each destination texel (1):
//   mask      destination = (w, w, w, w)                                       the matte
//   contrast  destination = (w·max(x.r, 0), w·max(x.g, 0), w·max(x.b, 0), w)   the light sent
//             through the emulsion into the film base (negative light emits nothing)
#include "shaders/abi/kernels/halation/HalationWindow.h"
#include "shaders/kernels/common/TexelRuns.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::halation_window;

template <bool Light>
class HalationWindow {
public:
  static constexpr const auto& arguments = contract::arguments;

  HalationWindow(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        source_(resampled_to(destination_, args.texture(contract::source), ResampleFilter::box)),
        window_(args.value<float>(contract::low), args.value<float>(contract::high)),
        rows_(destination_, grid, {&source_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [this](float4* out, std::size_t count, const auto& in) {
      texel_runs::for_each_eight(out, count, in, [this](const auto& p) {
        const planes::Planes& light = p[0];
        const __m256 w = texel_runs::smooth_step(window_, texel_runs::luminance(light));
        if constexpr (Light) {
          using texel_runs::not_below_zero;
          return planes::Planes{not_below_zero(light.r) * w, not_below_zero(light.g) * w, not_below_zero(light.b) * w,
                                w};
        } else {
          return planes::Planes{w, w, w, w};
        }
      });
    });
  }

private:
  Texture destination_;
  ResampledInput source_;
  SmoothStep window_;
  RowInputs<1> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_halation_mask = function_entry<HalationWindow<false>>(contract::mask_name);
constinit const FunctionEntry kernel_halation_contrast = function_entry<HalationWindow<true>>(contract::contrast_name);

}  // namespace morvalen::shaders
