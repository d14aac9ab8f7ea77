// "kernel_convolve2_line": one pass of the fast blur,
//   output(p) = Σ_{j < count} weight[j] · (input(p + offset[j]·d) + input(p − offset[j]·d)),
// each input a linear sample with clamp-to-edge addressing along the direction d, offsets in
// output texels. The input and output must be different textures.
//
// Along a row or a column of an input of the output's size, the linear samples fall between the
// same two texels everywhere, so the samples are first folded into one dense kernel over whole
// texel offsets and the pass becomes a plain convolution of float4 rows. Other directions and
// sizes sample texel by texel.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shaders/abi/filters/Convolve2Line.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Sampler.h"
#include "shaders/runtime/Scratch.h"
#include "shaders/runtime/WeightedSum.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::convolve2_line;

// Offsets beyond this many texels are refused: clamp-to-edge makes them meaningless anyway.
constexpr float max_offset = 1 << 20;

class Convolve2Line {
public:
  static constexpr const auto& arguments = contract::arguments;
  // Down the columns each range reads the rows of its window's border once more than its
  // neighbour does: ranges of at least this many rows keep that share small.
  static constexpr std::size_t min_rows_per_task = 64;
  std::size_t rows_per_task() const {
    return balanced_rows_per_task(grid_.height * grid_.depth, min_rows_per_task);
  }

  Convolve2Line(const Arguments& args, const Grid& grid)
      : input_(args.texture(contract::input)),
        output_(args.output(contract::output)),
        grid_(grid),
        direction_(args.value<float2>(contract::direction)) {
    if (input_.data() == output_.data()) throw std::runtime_error("the input and output must be different textures");
    const std::int32_t count = args.value<std::int32_t>(contract::count);
    const std::span<const float> weights = args.buffer<float>(contract::weights);
    const std::span<const float> offsets = args.buffer<float>(contract::offsets);
    if (count < 1 || static_cast<std::size_t>(count) > std::min(weights.size(), offsets.size())) {
      throw std::runtime_error("sample count " + std::to_string(count) + " does not fit the weight and offset buffers");
    }
    for (std::int32_t j = 0; j < count; ++j) {
      if (!(std::fabs(offsets[j]) <= max_offset)) throw std::runtime_error("sample offset out of range");
      samples_.push_back({weights[j], offsets[j]});
    }
    if (!input_.same_size(output_)) return;
    if (direction_.x == 1.0f && direction_.y == 0.0f) axis_ = Axis::row;
    if (direction_.x == 0.0f && direction_.y == 1.0f) axis_ = Axis::column;
    if (axis_ != Axis::none) fold_samples();
  }

  void operator()(RowRange rows) const {
    if (output_.width() == 0 || output_.height() == 0) return;
    switch (axis_) {
      case Axis::row:
        return convolve_rows(rows);
      case Axis::column:
        return convolve_columns(rows);
      case Axis::none:
        return sample_texels(rows);
    }
  }

private:
  enum class Axis { none, row, column };

  struct Sample {
    float weight;
    float offset;
  };

  static constexpr std::size_t columns_per_block = 32;

  // The dense kernel: kernel_[k] applies at texel offset first_ + k. A sample further away than
  // the texture is long reads only the edge texel, as one just beyond the texture does, so the
  // kernel never grows past twice the texture's length (its ring of rows would otherwise be sized
  // by the offsets alone).
  void fold_samples() {
    const float reach = static_cast<float>(axis_ == Axis::row ? input_.width() : input_.height()) + 1.0f;
    for (Sample& s : samples_) s.offset = std::clamp(s.offset, -reach, reach);
    std::int64_t low = 0;
    std::int64_t high = 0;
    for (const Sample& s : samples_) {
      for (const float d : {s.offset, -s.offset}) {
        low = std::min(low, static_cast<std::int64_t>(std::floor(d)));
        high = std::max(high, static_cast<std::int64_t>(std::floor(d)) + 1);
      }
    }
    first_ = low;
    kernel_.assign(static_cast<std::size_t>(high - low + 1), 0.0f);
    for (const Sample& s : samples_) {
      for (const float d : {s.offset, -s.offset}) {
        const float base = std::floor(d);
        const float t = d - base;
        const auto k = static_cast<std::size_t>(static_cast<std::int64_t>(base) - low);
        kernel_[k] += s.weight * (1.0f - t);
        kernel_[k + 1] += s.weight * t;
      }
    }
  }

  std::size_t columns() const { return std::min<std::size_t>(grid_.width, output_.width()); }

  // Each row, padded at both ends with its border texels, convolved along itself.
  void convolve_rows(RowRange rows) const {
    const std::size_t width = input_.width();
    const std::size_t taps = kernel_.size();
    // The padded row and the result in the thread's scratch, which stays faulted in between runs.
    float4* padded = scratch_texels(2 * width + taps - 1);
    float4* result = padded + width + taps - 1;
    std::vector<const float*> sources(taps);
    for (std::size_t k = 0; k < taps; ++k) sources[k] = &padded[k].x;
    const auto before = static_cast<std::size_t>(-first_);
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= output_.height() || z >= output_.depth()) continue;
      input_.read_row(padded + before, width, 0, y, z);
      std::fill(padded, padded + before, padded[before]);
      std::fill(padded + before + width, padded + width + taps - 1, padded[before + width - 1]);
      detail::weighted_sum_as(width_, sources.data(), kernel_.data(), taps, &result[0].x, 4 * columns());
      output_.write_row(result, columns(), 0, y, z);
    }
  }

  // The range's rows slice by slice, in strips of columns: down each strip the input rows the
  // window needs are converted to float4 once, into a ring of as many rows as the kernel has
  // taps (read in place when they already are float4), and summed row by row.
  void convolve_columns(RowRange rows) const {
    const std::size_t taps = kernel_.size();
    const bool direct = input_.format() == PixelFormat::rgba32_float;
    float4* result = scratch_texels((direct ? 0 : taps * columns_per_block) + columns_per_block);
    float4* ring = result + columns_per_block;
    std::vector<const float*> sources(taps);
    const auto last = static_cast<std::int64_t>(input_.height()) - 1;
    std::size_t row = rows.begin;
    while (row < rows.end) {
      const auto [y0, z] = row_position(row, grid_);
      const std::size_t span = std::min(rows.end - row, grid_.height - y0);
      row += span;
      if (z >= output_.depth() || y0 >= output_.height()) continue;
      const std::size_t output_rows = std::min(span, output_.height() - y0);
      // Row i of the window, counted from the one that output row y0 starts at.
      const auto source_row = [&](std::size_t i) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(y0 + i) + first_, 0, last));
      };
      for (std::size_t x0 = 0; x0 < columns(); x0 += columns_per_block) {
        const std::size_t n = std::min(columns_per_block, columns() - x0);
        for (std::size_t r = 0; r < output_rows; ++r) {
          for (std::size_t k = 0; k < taps; ++k) {
            const std::size_t i = r + k;
            if (direct) {
              sources[k] = reinterpret_cast<const float*>(input_.texel(x0, source_row(i), z));
              continue;
            }
            float4* line = ring + (i % taps) * columns_per_block;
            if (r == 0 || k + 1 == taps) input_.read_row(line, n, x0, source_row(i), z);
            sources[k] = &line->x;
          }
          detail::weighted_sum_as(width_, sources.data(), kernel_.data(), taps, &result[0].x, 4 * n);
          output_.write_row(result, n, x0, y0 + r, z);
        }
      }
    }
  }

  void sample_texels(RowRange rows) const {
    const auto width = static_cast<float>(output_.width());
    const auto height = static_cast<float>(output_.height());
    const auto depth = static_cast<float>(output_.depth());
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= output_.height() || z >= output_.depth()) continue;
      const float v = static_cast<float>(y) + 0.5f;
      const float w = (static_cast<float>(z) + 0.5f) / depth;
      for (std::size_t x = 0; x < columns(); ++x) {
        const float u = static_cast<float>(x) + 0.5f;
        float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
        for (const Sample& s : samples_) {
          for (const float d : {s.offset, -s.offset}) {
            const float3 at{(u + d * direction_.x) / width, (v + d * direction_.y) / height, w};
            sum += sample(input_, Filter::linear, at) * s.weight;
          }
        }
        output_.write(sum, x, y, z);
      }
    }
  }

  Texture input_;
  Texture output_;
  Grid grid_;
  float2 direction_;
  std::vector<Sample> samples_;
  Axis axis_ = Axis::none;
  std::vector<float> kernel_;
  std::int64_t first_ = 0;
  // The dense kernel's long sums run sixteen lanes a vector where the processor has them.
  detail::VectorWidth width_ = fast::wide_vectors() ? detail::VectorWidth::wide : detail::VectorWidth::narrow;
};

}  // namespace

constinit const FunctionEntry kernel_convolve2_line = function_entry<Convolve2Line>(abi::convolve2_line::name);

}  // namespace morvalen::shaders
