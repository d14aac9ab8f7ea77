// The LUT conversions "kernel_convert1DLut_to_2DLut" … "kernel_resample3DLut_to_3DLut": every
// texel of the target (index 1, the identity LUT bound at index 0) becomes
//   (S(c), 1),  c the texel's identity colour in the target's layout,
// S the source LUT (index 2) read in its own layout: a 1D row channel by channel with linear
// interpolation between its nodes, a square (Hald) image or a 3D texture by tetrahedral
// interpolation in its lattice (shaders/runtime/Sampler.h). The identity colour is computed from
// the texel's place exactly as the identity functions compute it, so a 16-bit target samples
// the source at the lattice inputs themselves, not at their half-float roundings. Converting to
// the same lattice reproduces the source's nodes; a 3D LUT converted to 1D keeps its neutral
// axis. A square source must hold the N³ entries its width implies; one without rows enough is
// refused.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "shaders/abi/color/LutConversion.h"
#include "shaders/color/LutShape.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::lut_conversion;

class LutConversion {
public:
  static constexpr const auto& arguments = arg::arguments;

  LutConversion(const Arguments& args, const Grid& grid)
      : target_(args.output(arg::target)),
        target_shape_(args.texture(arg::identity)),
        source_shape_(args.texture(arg::source)),
        grid_(grid) {
    // A square source shorter than its width implies would be read past its last row.
    if (!source_shape_.holds_lattice()) {
      throw std::runtime_error("the square source LUT of " + std::to_string(args.texture(arg::source).width()) + "x" +
                               std::to_string(args.texture(arg::source).height()) +
                               " pixels cannot hold the lattice its width implies");
    }
  }

  void operator()(RowRange rows) const {
    write_rows(
        target_, grid_, rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
          for (std::size_t i = 0; i < count; ++i) {
            const float3 c = target_shape_.identity(static_cast<std::uint32_t>(x0 + i), static_cast<std::uint32_t>(y),
                                                    static_cast<std::uint32_t>(z));
            texels[i] = make_float4(source_shape_.lookup(c), 1.0f);
          }
        });
  }

private:
  Texture target_;
  LutShape target_shape_;
  LutShape source_shape_;
  Grid grid_;
};

}  // namespace

constinit const FunctionEntry kernel_convert1DLut_to_2DLut = function_entry<LutConversion>(arg::convert_1d_to_2d);
constinit const FunctionEntry kernel_convert1DLut_to_3DLut = function_entry<LutConversion>(arg::convert_1d_to_3d);
constinit const FunctionEntry kernel_convert2DLut_to_1DLut = function_entry<LutConversion>(arg::convert_2d_to_1d);
constinit const FunctionEntry kernel_convert2DLut_to_3DLut = function_entry<LutConversion>(arg::convert_2d_to_3d);
constinit const FunctionEntry kernel_convert3DLut_to_1DLut = function_entry<LutConversion>(arg::convert_3d_to_1d);
constinit const FunctionEntry kernel_convert3DLut_to_2DLut = function_entry<LutConversion>(arg::convert_3d_to_2d);
constinit const FunctionEntry kernel_resample2DLut_to_2DLut = function_entry<LutConversion>(arg::resample_2d);
constinit const FunctionEntry kernel_resample3DLut_to_3DLut = function_entry<LutConversion>(arg::resample_3d);

}  // namespace morvalen::shaders
