// "kernel_glowBrightness": destination = (x.rgb · gain, x.a), the glow of the source (0) times
// the gain (2), taken as 0 when negative or not a number.
#include "shaders/abi/kernels/bloom/GlowBrightness.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::glow_brightness;

class GlowBrightness {
public:
  static constexpr const auto& arguments = contract::arguments;

  // The source is read through the box filter at the destination's size, so a smaller destination
  // takes area means of the source texels it covers.
  GlowBrightness(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        source_(resampled_to(destination_, args.texture(contract::source), ResampleFilter::box)),
        gain_(bounded(args.value<float>(contract::gain), 0.0f, 1.0e6f, 0.0f)),
        rows_(destination_, grid, {&source_}) {}

  void operator()(RowRange rows) const {
    rows_(rows, [this](float4* out, std::size_t count, const auto& in) {
      // Only the colour is scaled and alpha passes through, so gain 2 turns (0.5, 0.25, 0, 1) into
      // (1, 0.5, 0, 1).
      for (std::size_t x = 0; x < count; ++x) out[x] = make_float4(rgb(in[0][x]) * gain_, in[0][x].w);
    });
  }

private:
  // Declared first because source_ is resampled to its size during construction, and members
  // initialise in declaration order.
  Texture destination_;
  ResampledInput source_;
  float gain_;
  // Declared last so destination_ and source_ exist before it takes them; it hands each row's
  // destination texels and source texels to the lambda.
  RowInputs<1> rows_;
};

}  // namespace

constinit const FunctionEntry kernel_glowBrightness = function_entry<GlowBrightness>(contract::name);

}  // namespace morvalen::shaders
