// "kernel_crop": destination(x, y, z) = source(x + ox, y + oy, z), with the origin (ox, oy)
// bound as x and y; texels that fall outside the source are (0, 0, 0, 0).
#include <algorithm>
#include <cstdint>

#include "shaders/abi/filters/Crop.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"

namespace morvalen::shaders {

namespace {

class Crop : private RowChunkFunction {
public:
  static constexpr const auto& arguments = abi::crop::arguments;

  Crop(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid, abi::crop::source, abi::crop::destination),
        x_(args.value<std::int32_t>(abi::crop::x)),
        y_(args.value<std::int32_t>(abi::crop::y)) {}

  void operator()(RowRange rows) const {
    const auto fill = [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      std::fill(texels, texels + count, make_float4(0.0f));
      const std::int64_t sy = static_cast<std::int64_t>(y) + y_;
      const bool row_inside = sy >= 0 && sy < source_.height() && z < source_.depth();
      if (!row_inside) return;
      // The source columns [x0 + ox, x0 + ox + count) that lie inside the source.
      const std::int64_t begin = std::max<std::int64_t>(static_cast<std::int64_t>(x0) + x_, 0);
      const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(x0 + count) + x_, source_.width());
      if (begin < end) {
        source_.read_row(texels + (begin - x_ - static_cast<std::int64_t>(x0)), static_cast<std::size_t>(end - begin),
                         static_cast<std::size_t>(begin), static_cast<std::size_t>(sy), z);
      }
    };
    write_rows(rows, fill);
  }

private:
  std::int32_t x_;
  std::int32_t y_;
};

}  // namespace

constinit const FunctionEntry kernel_crop = function_entry<Crop>(abi::crop::name);

}  // namespace morvalen::shaders
