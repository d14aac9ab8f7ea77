// "kernel_flip": destination(x, y, z) = source(h ? W − 1 − x : x, v ? H − 1 − y : y, z), with
// the horizontal switch h and the vertical switch v; the two textures have one size.
#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "shaders/abi/filters/Flip.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"

namespace morvalen::shaders {

namespace {

class Flip : private RowChunkFunction {
public:
  static constexpr const auto& arguments = abi::flip::arguments;

  Flip(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid, abi::flip::source, abi::flip::destination),
        horizontal_(args.value<std::uint8_t>(abi::flip::horizontal) != 0),
        vertical_(args.value<std::uint8_t>(abi::flip::vertical) != 0) {
    if (!source_.same_size(destination_)) throw std::runtime_error("kernel_flip: the textures differ in size");
    if (source_.data() == destination_.data()) throw std::runtime_error("kernel_flip: the textures are the same");
  }

  void operator()(RowRange rows) const {
    const std::size_t width = destination_.width();
    const auto fill = [&](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      const std::size_t sy = vertical_ ? destination_.height() - 1 - y : y;
      if (horizontal_) {
        // Source columns [W − x0 − count, W − x0), reversed.
        source_.read_row(texels, count, width - x0 - count, sy, z);
        std::reverse(texels, texels + count);
      } else {
        source_.read_row(texels, count, x0, sy, z);
      }
    };
    write_rows(rows, fill);
  }

private:
  bool horizontal_;
  bool vertical_;
};

}  // namespace

constinit const FunctionEntry kernel_flip = function_entry<Flip>(abi::flip::name);

}  // namespace morvalen::shaders
