// "kernel_morvalen_pass": writes the source (index 0) into the destination (index 1).
// Of equal size, each texel is copied: bytes as they are when the formats agree, else through
// float4 into the destination's format. Of other sizes, each destination texel takes the
// linear sample of the source at its centre in normalised coordinates (a 2:1 reduction is
// then the mean of each 2x2 block).
#include "shaders/abi/filters/Pass.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowCopy.h"

namespace morvalen::shaders {

namespace {

class Pass {
public:
  static constexpr const auto& arguments = abi::pass::arguments;

  Pass(const Arguments& args, const Grid& grid)
      : source_(args.texture(abi::pass::source)),
        destination_(args.output(abi::pass::destination)),
        copy_(source_, destination_, grid.width),
        grid_(grid) {}

  std::size_t texels_per_row() const { return copy_.texels_per_row(); }

  void operator()(RowRange rows) const {
    if (copy_.in_place() || copy_.columns() == 0) return;
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      copy_(y, z);
    }
  }

private:
  Texture source_;
  Texture destination_;
  RowCopy copy_;
  Grid grid_;
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_pass = function_entry<Pass>(abi::pass::name);

}  // namespace morvalen::shaders
