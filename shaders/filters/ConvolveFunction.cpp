// "kernel_convolve_horizontal" and "kernel_convolve_vertical": one pass of a separable
// convolution from the input plane into the output plane (a different buffer), both of the
// bound width and height: with w the first `count` weights,
//   output(i) = Σ_k w[k] · input(i + k − count / 2)
// along the row or the column (an odd count is centred on the texel), reads beyond the border
// as the edge mode says (abi::MVLN_EdgeMode; a number outside the set reads as clamp).
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "shaders/abi/filters/Convolve.h"
#include "shaders/filters/PaddedRow.h"
#include "shaders/filters/PlaneArguments.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/EdgeIndex.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/WeightedSum.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::convolve;

class PlaneConvolution {
public:
  static constexpr const auto& arguments = contract::arguments;

protected:
  PlaneConvolution(const Arguments& args, const Grid& grid)
      : size_(plane_size(args, contract::width, contract::height)),
        input_(plane_buffer(args, contract::input, size_).data()),
        output_(plane_buffer(args, contract::output, size_).data()),
        weights_(weights_of(args)),
        edge_mode_(abi::edge_mode_of(args.value<std::int32_t>(contract::edge_mode))),
        grid_(grid),
        left_(static_cast<std::int64_t>(weights_.size() / 2)) {
    channel_index(args, contract::channel);
    if (input_ == output_) throw std::runtime_error("the input and output planes must be different buffers");
  }

  std::size_t rows() const { return std::min<std::size_t>(size_.height, grid_.height); }

  PlaneSize size_;
  const float* input_;
  float* output_;
  std::span<const float> weights_;
  abi::MVLN_EdgeMode edge_mode_;
  Grid grid_;
  std::int64_t left_;  // taps before the centre

private:
  static std::span<const float> weights_of(const Arguments& args) {
    const std::int32_t count = args.value<std::int32_t>(contract::count);
    const std::span<const float> weights = args.buffer<float>(contract::weights);
    if (count < 1 || static_cast<std::size_t>(count) > weights.size()) {
      throw std::runtime_error("weight count " + std::to_string(count) + " does not fit a buffer of " +
                               std::to_string(weights.size()) + " weights");
    }
    return weights.first(static_cast<std::size_t>(count));
  }
};

class ConvolveHorizontal : public PlaneConvolution {
public:
  ConvolveHorizontal(const Arguments& args, const Grid& grid) : PlaneConvolution(args, grid) {}

  void operator()(RowRange range) const {
    const std::size_t width = size_.width;
    const std::size_t count = weights_.size();
    if (width == 0) return;
    // The row with its border reads laid out around it: padded[j] stands for column j − left.
    std::vector<float> padded(width + count - 1);
    std::vector<const float*> sources(count);
    for (std::size_t k = 0; k < count; ++k) sources[k] = padded.data() + k;
    for (std::size_t row = range.begin; row < range.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= size_.height || z > 0) continue;
      std::memcpy(padded.data() + left_, input_ + y * width, width * sizeof(float));
      fill_row_border(padded.data(), width, static_cast<std::size_t>(left_), count, edge_mode_);
      weighted_sum(sources.data(), weights_.data(), count, output_ + y * width, width);
    }
  }
};

class ConvolveVertical : public PlaneConvolution {
public:
  ConvolveVertical(const Arguments& args, const Grid& grid) : PlaneConvolution(args, grid) {}

  void operator()(RowRange range) const {
    const std::size_t width = size_.width;
    const std::size_t count = weights_.size();
    if (width == 0) return;
    std::vector<const float*> sources(count);
    std::vector<float> weights(count);
    const auto height = static_cast<std::int64_t>(size_.height);
    for (std::size_t row = range.begin; row < range.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= size_.height || z > 0) continue;
      std::size_t taps = 0;
      for (std::size_t k = 0; k < count; ++k) {
        const std::int64_t source = edge_index(static_cast<std::int64_t>(y + k) - left_, height, edge_mode_);
        if (source == outside) continue;
        sources[taps] = input_ + static_cast<std::size_t>(source) * width;
        weights[taps++] = weights_[k];
      }
      weighted_sum(sources.data(), weights.data(), taps, output_ + y * width, width);
    }
  }
};

}  // namespace

constinit const FunctionEntry kernel_convolve_horizontal =
    function_entry<ConvolveHorizontal>(abi::convolve::horizontal_name);
constinit const FunctionEntry kernel_convolve_vertical = function_entry<ConvolveVertical>(abi::convolve::vertical_name);

}  // namespace morvalen::shaders
