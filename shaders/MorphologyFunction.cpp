// "kernel_dilate" and "kernel_erode": along the direction d (index 3: (±1, 0) or (0, ±1)),
//   destination(p) = max (dilate) or min (erode) of input(p + k·d), k = −size … size,
// per component over the 2·size + 1 texels of the window (size at index 2), positions clamped to
// the edge. An input of another size is first resampled bilinearly to the destination's size.
// The input and the destination must be different textures.
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "shaders/ComputeFunction.h"
#include "shaders/Registry.h"
#include "shaders/Resampling.h"

namespace morvalen::shaders {

namespace {

template <bool Dilate>
class Morphology {
public:
  static constexpr ArgumentInfo arguments[] = {{"input", 0, ArgumentType::texture},
                                               {"output", 1, ArgumentType::texture},
                                               {"size", 2, ArgumentType::buffer},
                                               {"direction", 3, ArgumentType::buffer}};

  Morphology(const Arguments& args, const Grid& grid)
      : output_(args.output(1)),
        input_(args.texture(0), ResampleFilter::linear, output_.width(), output_.height(), output_.depth()),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, output_.width())) {
    const std::int32_t size = args.value<std::int32_t>(2);
    radius_ = static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, std::max(output_.width(), output_.height())));
    const int2 d = args.value<int2>(3);
    horizontal_ = d.y == 0 && std::abs(d.x) == 1;
    if (!horizontal_ && !(d.x == 0 && std::abs(d.y) == 1)) {
      throw std::runtime_error(std::string(name()) + ": direction (" + std::to_string(d.x) + ", " +
                               std::to_string(d.y) + ") is not along one axis");
    }
    if (input_.texture().data() == output_.data()) {
      throw std::runtime_error(std::string(name()) + ": the input and the output are the same texture");
    }
  }

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    const std::size_t width = output_.width();
    std::vector<float4> buffer(2 * (width + 2 * radius_) + input_.scratch_size());
    float4* line = buffer.data();
    float4* other = line + width + 2 * radius_;
    float4* scratch = other + width + 2 * radius_;
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= output_.height() || z >= output_.depth()) continue;
      if (horizontal_) {
        along_row(y, z, line, other, scratch);
        output_.write_row(other, columns_, 0, y, z);
      } else {
        across_rows(y, z, line, other, scratch);
        output_.write_row(line, columns_, 0, y, z);
      }
    }
  }

private:
  static const char* name() { return Dilate ? "kernel_dilate" : "kernel_erode"; }

  static float4 combine(float4 a, float4 b) { return Dilate ? max(a, b) : min(a, b); }

  // The window along the row: the input row padded by its edge texels on both sides.
  void along_row(std::size_t y, std::size_t z, float4* padded, float4* target, float4* scratch) const {
    const std::size_t width = output_.width();
    input_.row(y, z, padded + radius_, scratch);
    std::fill(padded, padded + radius_, padded[radius_]);
    std::fill(padded + radius_ + width, padded + 2 * radius_ + width, padded[radius_ + width - 1]);
    for (std::size_t x = 0; x < columns_; ++x) {
      float4 value = padded[x];
      for (std::size_t k = 1; k <= 2 * radius_; ++k) value = combine(value, padded[x + k]);
      target[x] = value;
    }
  }

  // The window across rows: row by row, each clamped row once.
  void across_rows(std::size_t y, std::size_t z, float4* target, float4* line, float4* scratch) const {
    const auto last = static_cast<std::int64_t>(output_.height()) - 1;
    const auto low = static_cast<std::int64_t>(y) - static_cast<std::int64_t>(radius_);
    const auto high = std::min(static_cast<std::int64_t>(y + radius_), last);
    input_.row(static_cast<std::size_t>(std::max<std::int64_t>(low, 0)), z, target, scratch);
    for (std::int64_t yy = std::max<std::int64_t>(low, 0) + 1; yy <= high; ++yy) {
      input_.row(static_cast<std::size_t>(yy), z, line, scratch);
      for (std::size_t x = 0; x < columns_; ++x) target[x] = combine(target[x], line[x]);
    }
  }

  Texture output_;
  ResampledInput input_;
  Grid grid_;
  std::size_t columns_;
  std::size_t radius_ = 0;
  bool horizontal_ = true;
};

}  // namespace

constinit const FunctionEntry kernel_dilate = function_entry<Morphology<true>>("kernel_dilate");
constinit const FunctionEntry kernel_erode = function_entry<Morphology<false>>("kernel_erode");

}  // namespace morvalen::shaders
