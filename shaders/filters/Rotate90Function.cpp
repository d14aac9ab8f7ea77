// "kernel_rotate90": a quarter turn by the mode, the source being W × H:
//   0 destination(x, y) = source(x, y);
//   1 clockwise, destination(x, y) = source(y, H − 1 − x);
//   2 counter-clockwise, destination(x, y) = source(W − 1 − y, x);
// slice by slice. Any other mode, or a destination of the wrong size, fails the dispatch.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "shaders/abi/filters/Rotate90.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::rotate90;

class Rotate90 : private RowChunkFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  Rotate90(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid, contract::source, contract::destination),
        mode_(abi::checked_mode<std::runtime_error>(contract::modes, args.value<std::int32_t>(contract::mode),
                                                    std::string(contract::name) + ": mode")) {
    const bool turned = mode_ != contract::rotate_none;
    const bool fits = destination_.width() == (turned ? source_.height() : source_.width()) &&
                      destination_.height() == (turned ? source_.width() : source_.height()) &&
                      destination_.depth() == source_.depth();
    if (!fits) throw std::runtime_error("kernel_rotate90: the destination's size does not fit the turn");
    if (source_.data() == destination_.data()) throw std::runtime_error("kernel_rotate90: the textures are the same");
  }

  void operator()(RowRange rows) const {
    const auto fill = [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      if (mode_ == contract::rotate_none) {
        source_.read_row(texels, count, x0, y, z);
        return;
      }
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t x = x0 + i;
        texels[i] = mode_ == contract::rotate_clockwise ? source_.read(y, source_.height() - 1 - x, z)
                                                        : source_.read(source_.width() - 1 - y, x, z);
      }
    };
    write_rows(rows, fill);
  }

private:
  contract::Rotate90Mode mode_;
};

}  // namespace

constinit const FunctionEntry kernel_rotate90 = function_entry<Rotate90>(abi::rotate90::name);

}  // namespace morvalen::shaders
