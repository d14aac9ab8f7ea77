// "kernel_morvalen_pass": writes the source (index 0) into the destination (index 1).
// Of equal size, each texel is copied: bytes as they are when the formats agree, else through
// float4 into the destination's format. Of other sizes, each destination texel takes the
// linear sample of the source at its centre in normalised coordinates (a 2:1 reduction is
// then the mean of each 2x2 block).
#include "shaders/ComputeFunction.h"
#include "shaders/Registry.h"
#include "shaders/RowCopy.h"

namespace morvalen::shaders {

namespace {

class Pass {
public:
  static constexpr ArgumentInfo arguments[] = {{"source", 0, ArgumentType::texture},
                                               {"destination", 1, ArgumentType::texture}};

  Pass(const Arguments& args, const Grid& grid)
      : source_(args.texture(0)), destination_(args.output(1)), copy_(source_, destination_, grid.width), grid_(grid) {}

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

constinit const FunctionEntry kernel_morvalen_pass = function_entry<Pass>("kernel_morvalen_pass");

}  // namespace morvalen::shaders
