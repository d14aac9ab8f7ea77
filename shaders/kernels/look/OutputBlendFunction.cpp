// "kernel_morvalen_output_blend": the processed frame (source) over the chain's input, in linear
// light,
//   light' = input + opacity · (source − input),  alpha' = the same mix of the alphas,
// with the input resampled linearly to the destination's size when its size differs. Opacity 1
// writes the source unchanged and opacity 0 the input; without an input the source is written.
#include <algorithm>
#include <optional>

#include "shaders/abi/kernels/look/OutputBlend.h"
#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/Lanes.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::output_blend;

class OutputBlend : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  OutputBlend(const Arguments& args, const Grid& grid)
      : PixelFunction(args, grid), opacity_(setting(args.value<float>(contract::opacity), 0.0f, 1.0f, 1.0f)) {
    if (args.has_texture(contract::input) && opacity_ != 1.0f) {
      input_.emplace(resampled(args.texture(contract::input)));
    }
  }

  void operator()(RowRange rows) const {
    if (!input_) {
      copy_rows(rows);
      return;
    }
    // Both rows are read before the destination row is written: the input may be the destination.
    if (opacity_ == 0.0f) {
      const auto input = [this](float4* texels, Work work, std::size_t, std::size_t y, std::size_t z) {
        input_->row(y, z, texels, work.extra);
      };
      transform_rows(rows, input, input_->scratch_size());
      return;
    }
    if (halves_throughout(*input_)) {
      transform_light_planes_with(rows, *input_, [this](auto& source, const auto& input) {
        using V = decltype(source.r);
        const V opacity = lanes::splat<V>(opacity_);
        const auto mixed = [opacity](V s, V i) { return i + (s - i) * opacity; };
        source = {mixed(source.r, input.r), mixed(source.g, input.g), mixed(source.b, input.b), mixed(source.a, input.a)};
      });
      return;
    }
    const auto blend = [this](float4* texels, Work work, std::size_t count, std::size_t y, std::size_t z) {
      light_row(*input_, y, z, work.texels, work.extra);
      for (std::size_t i = 0; i < count; ++i) texels[i] = work.texels[i] + (texels[i] - work.texels[i]) * opacity_;
    };
    transform_light_rows(rows, blend, input_->scratch_size());
  }

private:
  float opacity_;
  std::optional<ResampledInput> input_;
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_output_blend = function_entry<OutputBlend>(contract::name);

}  // namespace morvalen::shaders
