// "kernel_make1DLut", "kernel_make2DLut", "kernel_make3DLut": fill the target (index 0) with the
// identity LUT of its layout (shaders/abi/color/LutLayout.h). With the domain (s, o) at index 1,
// a texel standing for the lattice inputs (r, g, b) becomes (o + s·r, o + s·g, o + s·b, 1): node
// i of N points is the input i / (N − 1), every channel of a 1D row holds its texel's input, and
// the pixels of a square image beyond its L⁶ entries (L the level at index 2) hold (o, o, o, 1).
#include <algorithm>
#include <stdexcept>

#include "shaders/abi/color/LutIdentity.h"
#include "shaders/color/LutShape.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::lut_identity;

template <const auto& Info, bool Square>
class LutIdentity {
public:
  static constexpr const auto& arguments = Info;

  LutIdentity(const Arguments& args, const Grid& grid)
      : target_(args.output(arg::target)), shape_(target_), domain_(args.value<arg::Domain>(arg::domain)), grid_(grid) {
    if constexpr (Square) {
      const std::uint32_t level = args.value<std::uint32_t>(arg::level);
      if (abi::lut_layout::square_side(level) != target_.width()) {
        throw std::runtime_error("the square LUT's level does not match its image");
      }
    }
  }

  void operator()(RowRange rows) const {
    write_rows(
        target_, grid_, rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
          for (std::size_t i = 0; i < count; ++i) {
            const float3 c = shape_.identity(static_cast<std::uint32_t>(x0 + i), static_cast<std::uint32_t>(y),
                                             static_cast<std::uint32_t>(z));
            texels[i] = make_float4(c * domain_.scale + float3{domain_.offset, domain_.offset, domain_.offset}, 1.0f);
          }
        });
  }

private:
  Texture target_;
  LutShape shape_;
  arg::Domain domain_;
  Grid grid_;
};

}  // namespace

constinit const FunctionEntry kernel_make1DLut = function_entry<LutIdentity<arg::arguments_1d, false>>(arg::name_1d);
constinit const FunctionEntry kernel_make2DLut = function_entry<LutIdentity<arg::arguments_2d, true>>(arg::name_2d);
constinit const FunctionEntry kernel_make3DLut = function_entry<LutIdentity<arg::arguments_3d, false>>(arg::name_3d);

}  // namespace morvalen::shaders
