// "kernel_dilate" and "kernel_erode": along the direction d ((±1, 0) or (0, ±1)),
//   destination(p) = max (dilate) or min (erode) of input(p + k·d), k = −size … size,
// per component over the 2·size + 1 texels of the window, positions clamped to the edge. An input of another size is
// first resampled bilinearly to the destination's size. The input and the destination must be different textures.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "shaders/abi/filters/Morphology.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Resampling.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::morphology;

template <bool Dilate>
class Morphology {
public:
  static constexpr const auto& arguments = contract::arguments;
  // Across rows, consecutive output rows share all but one input row of their window: a range
  // of this many rows converts each input row once, plus the window's overhang.
  static constexpr std::size_t min_rows_per_task = 32;

  Morphology(const Arguments& args, const Grid& grid)
      : output_(args.output(contract::output)),
        input_(args.texture(contract::input), ResampleFilter::linear, output_.width(), output_.height(),
               output_.depth()),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, output_.width())) {
    const int2 d = args.value<int2>(contract::direction);
    horizontal_ = is_row_step(d);
    if (!horizontal_ && !is_column_step(d)) {
      throw std::runtime_error(std::string(name()) + ": direction (" + std::to_string(d.x) + ", " +
                               std::to_string(d.y) + ") is not along one axis");
    }
    // A window wider than the texture sees the whole line.
    const std::int64_t line = horizontal_ ? output_.width() : output_.height();
    radius_ = static_cast<std::size_t>(
        std::clamp<std::int64_t>(args.value<std::int32_t>(contract::size), 0, std::max<std::int64_t>(line - 1, 0)));
    slots_ = horizontal_ ? 0 : (2 * radius_ + 1 <= max_ring ? 2 * radius_ + 1 : 1);
    if (input_.texture().data() == output_.data()) {
      throw std::runtime_error(std::string(name()) + ": the input and the output are the same texture");
    }
  }

  std::size_t texels_per_row() const { return input_.texels_per_row() + 2 * radius_; }

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    const std::size_t width = output_.width();
    // Horizontal: one padded row and the result. Vertical: a ring of input rows, so that
    // consecutive output rows convert each input row once when the window fits the ring, and
    // the result.
    const std::size_t stride = horizontal_ ? width + 2 * radius_ : width;
    const std::size_t lines = horizontal_ ? 2 : slots_ + 1;
    float4* buffer = scratch_texels(lines * stride + input_.reader_scratch_size());
    ResampledInput::Reader reader(input_, buffer + lines * stride);
    std::array<std::int64_t, max_ring> held;
    held.fill(-1);
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= output_.height() || z >= output_.depth()) continue;
      if (horizontal_) {
        float4* result = buffer + width + 2 * radius_;
        along_row(y, z, buffer, result, reader);
        output_.write_row(result, columns_, 0, y, z);
      } else {
        float4* result = buffer + slots_ * width;
        across_rows(y, z, buffer, held.data(), result, reader);
        output_.write_row(result, columns_, 0, y, z);
      }
    }
  }

private:
  // Rows of the ring at most; wider windows read every row for each output row.
  static constexpr std::size_t max_ring = 129;

  static const char* name() { return Dilate ? contract::dilate_name : contract::erode_name; }

  // Two texels at a time. max(b, a) and min(b, a) in this operand order answer a when the
  // values compare equal or either is NaN, as std::max(a, b) and std::min(a, b) do per component.
  static __m256 combine(__m256 a, __m256 b) { return Dilate ? _mm256_max_ps(b, a) : _mm256_min_ps(b, a); }
  static __m128 combine(__m128 a, __m128 b) { return Dilate ? _mm_max_ps(b, a) : _mm_min_ps(b, a); }

  static __m256 load2(const float4* texels) { return _mm256_loadu_ps(&texels->x); }

  // The window along the row: the input row padded by its edge texels on both sides.
  void along_row(std::size_t y, std::size_t z, float4* padded, float4* target, ResampledInput::Reader& reader) const {
    const std::size_t width = output_.width();
    reader.row(y, z, padded + radius_);
    std::fill(padded, padded + radius_, padded[radius_]);
    std::fill(padded + radius_ + width, padded + 2 * radius_ + width, padded[radius_ + width - 1]);
    combine_lines([padded](std::size_t k) { return padded + k; }, 2 * radius_ + 1, target);
  }

  // The window across rows, from a ring of input rows: row r of slice z lives in slot
  // r mod slots, and `held` says which row each slot holds.
  void across_rows(std::size_t y, std::size_t z, float4* ring, std::int64_t* held, float4* target,
                   ResampledInput::Reader& reader) const {
    const std::size_t width = output_.width();
    const auto last = static_cast<std::int64_t>(output_.height()) - 1;
    const std::int64_t low =
        std::max<std::int64_t>(static_cast<std::int64_t>(y) - static_cast<std::int64_t>(radius_), 0);
    const std::int64_t high = std::min(static_cast<std::int64_t>(y + radius_), last);
    // With a window wider than the ring every row shares one slot: each is combined into the
    // target as soon as it is read. Otherwise the window's rows are combined in one sweep.
    const bool one_slot = slots_ == 1 && high > low;
    const float4* lines[max_ring];
    std::size_t count = 0;
    for (std::int64_t yy = low; yy <= high; ++yy) {
      const std::size_t slot = static_cast<std::size_t>(yy) % slots_;
      const std::int64_t key = static_cast<std::int64_t>(z) * (last + 1) + yy;
      float4* line = ring + slot * width;
      if (held[slot] != key) {
        reader.row(static_cast<std::size_t>(yy), z, line);
        held[slot] = key;
      }
      if (!one_slot) {
        lines[count++] = line;
      } else if (yy == low) {
        std::copy(line, line + columns_, target);
      } else {
        const float4* pair[] = {target, line};
        combine_lines([&pair](std::size_t j) { return pair[j]; }, 2, target);
      }
    }
    if (!one_slot) combine_lines([&lines](std::size_t j) { return lines[j]; }, count, target);
  }

  // target = the combination of lines line(0) … line(count − 1), in that order, over the first
  // columns_ texels; eight texels at a time in four independent chains.
  template <typename Line>
  void combine_lines(const Line& line, std::size_t count, float4* target) const {
    std::size_t x = 0;
    for (; x + 8 <= columns_; x += 8) {
      const float4* first = line(0) + x;
      __m256 v0 = load2(first), v1 = load2(first + 2), v2 = load2(first + 4), v3 = load2(first + 6);
      for (std::size_t j = 1; j < count; ++j) {
        const float4* next = line(j) + x;
        v0 = combine(v0, load2(next));
        v1 = combine(v1, load2(next + 2));
        v2 = combine(v2, load2(next + 4));
        v3 = combine(v3, load2(next + 6));
      }
      _mm256_storeu_ps(&target[x].x, v0);
      _mm256_storeu_ps(&target[x + 2].x, v1);
      _mm256_storeu_ps(&target[x + 4].x, v2);
      _mm256_storeu_ps(&target[x + 6].x, v3);
    }
    for (; x < columns_; ++x) {
      __m128 value = _mm_load_ps(&line(0)[x].x);
      for (std::size_t j = 1; j < count; ++j) value = combine(value, _mm_load_ps(&line(j)[x].x));
      _mm_store_ps(&target[x].x, value);
    }
  }

  Texture output_;
  ResampledInput input_;
  Grid grid_;
  std::size_t columns_;
  std::size_t radius_ = 0;
  std::size_t slots_ = 0;
  bool horizontal_ = true;
};

}  // namespace

constinit const FunctionEntry kernel_dilate = function_entry<Morphology<true>>(abi::morphology::dilate_name);
constinit const FunctionEntry kernel_erode = function_entry<Morphology<false>>(abi::morphology::erode_name);

}  // namespace morvalen::shaders
