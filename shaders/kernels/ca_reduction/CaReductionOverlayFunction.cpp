// "kernel_ca_reduction_overlay": where the chromatic-aberration reduction corrects, from the
// reduced image r (0), its edge mask E (2, possibly the destination itself) and its blur b (3):
//   δ = max_c |q_c(r) − q_c(b)|,  f = δ / (δ + 0.05)   a colour fringe: chromaticity q = rgb / Y
//                                                       that departs from its surroundings
//   m = clamp(a · clamp(E.r, 0, 1) · mix(f, 1, clamp(β, 0, 1)), 0, 1),  destination = (m, m, m, m)
// with the amount a (4) and the detail bias β (5), which lets edges count without a visible
// fringe; Y the Rec.709 luminance. Where the blur leaves the image as it was, f is 0.
#include "shaders/abi/kernels/ca_reduction/CaReductionOverlay.h"
#include "shaders/kernels/ca_reduction/Chromaticity.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::ca_reduction_overlay;

class CaReductionOverlay {
public:
  static constexpr const auto& arguments = contract::arguments;

  CaReductionOverlay(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        image_(resampled_to(destination_, args.texture(contract::source))),
        edges_(resampled_to(destination_, args.texture(contract::edges))),
        blurred_(resampled_to(destination_, args.texture(contract::blurred))),
        amount_(bounded(args.value<float>(contract::amount), 0.0f, 1.0e3f, 0.0f)),
        bias_(unit_clamp(args.value<float>(contract::detail_bias))),
        rows_(destination_, grid, {&image_, &edges_, &blurred_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [this](float4* out, std::size_t count, const auto& in) {
      for (std::size_t x = 0; x < count; ++x) {
        const float3 d = abs(chromaticity(in[0][x]) - chromaticity(in[2][x]));
        const float departure = largest(d);
        const float fringe = departure / (departure + 0.05f);
        const float m = unit_clamp(amount_ * unit_clamp(in[1][x].x) * (fringe + (1.0f - fringe) * bias_));
        out[x] = make_float4(m);
      }
    });
  }

private:
  Texture destination_;
  ResampledInput image_;
  ResampledInput edges_;
  ResampledInput blurred_;
  float amount_;
  float bias_;
  RowInputs<3> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_ca_reduction_overlay = function_entry<CaReductionOverlay>(contract::name);

}  // namespace morvalen::shaders
