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
    // Across rows the ring holds the windows of two consecutive outputs, 2 · size + 2 rows.
    slots_ = horizontal_ ? 0 : (2 * radius_ + 2 <= max_ring ? 2 * radius_ + 2 : 1);
    pairs_ = !horizontal_ && slots_ > 1 && radius_ > 0;
    half_output_ = output_.format() == PixelFormat::rgba16_float;
    direct_ = input_.same_size();
    piece_ = piece_width();
    if (input_.texture().data() == output_.data()) {
      throw std::runtime_error(std::string(name()) + ": the input and the output are the same texture");
    }
  }

  std::size_t texels_per_row() const { return input_.texels_per_row() + 2 * radius_; }

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    // Horizontal: one padded piece of a row and the result. Vertical: a ring of pieces of input
    // rows, so that consecutive output rows convert each input row once when the window fits
    // the ring, and the result. A resampled input comes in whole rows, so its piece is the row.
    const std::size_t piece = direct_ ? piece_ : output_.width();
    const std::size_t stride = horizontal_ ? piece + 2 * radius_ : piece;
    const std::size_t lines = horizontal_ ? 1 : slots_;
    float4* buffer = scratch_texels(lines * stride + 2 * piece + input_.reader_scratch_size());
    float4* result = buffer + lines * stride;
    float4* next_result = result + piece;
    ResampledInput::Reader reader(input_, next_result + piece);
    if (horizontal_) {
      // Row by row, each in pieces.
      for (std::size_t row = rows.begin; row < rows.end; ++row) {
        const auto [y, z] = row_position(row, grid_);
        if (y >= output_.height() || z >= output_.depth()) continue;
        for (std::size_t x0 = 0; x0 < columns_; x0 += piece) {
          const std::size_t count = std::min(piece, columns_ - x0);
          along_row(y, z, x0, count, buffer, result, reader);
        }
      }
      return;
    }
    // Strip by strip, each down the range's rows with a ring of its own, two rows at a time
    // where both windows lie inside the texture.
    Ring ring{buffer, stride, {}, {}};
    for (std::size_t x0 = 0; x0 < columns_; x0 += piece) {
      const std::size_t count = std::min(piece, columns_ - x0);
      ring.held.fill(-1);
      for (std::size_t row = rows.begin; row < rows.end;) {
        const auto [y, z] = row_position(row, grid_);
        if (y >= output_.height() || z >= output_.depth()) {
          ++row;
          continue;
        }
        const bool inner_pair = pairs_ && row + 1 < rows.end && y + 1 < grid_.height && y >= radius_ &&
                                y + 1 + radius_ < output_.height();
        if (inner_pair && across_pair(y, z, x0, count, ring, result, next_result, reader)) {
          row += 2;
          continue;
        }
        across_rows(y, z, x0, count, ring, result, reader);
        ++row;
      }
    }
  }

private:
  // Rows of the ring at most; wider windows read every row for each output row.
  static constexpr std::size_t max_ring = 130;

  // Pieces of input rows across rows: row r of slice z lives in slot r mod slots, `held` says
  // which row each slot holds and `nan` whether it holds a NaN.
  struct Ring {
    float4* lines;
    std::size_t stride;
    std::array<std::int64_t, max_ring> held;
    std::array<bool, max_ring> nan;
  };
  // Texels of a piece along a row, and the float texels that the ring and the result of a
  // strip across rows should take at most: both so that a piece's working set stays in the
  // first-level cache while the window sweeps it.
  static constexpr std::size_t row_piece = 256;
  static constexpr std::size_t strip_budget = 2048;
  static constexpr std::size_t min_strip = 64;
  // How many rows ahead of the one it converts a strip asks for its input.
  static constexpr std::int64_t prefetch_rows = 4;

  static const char* name() { return Dilate ? contract::dilate_name : contract::erode_name; }

  std::size_t piece_width() const {
    if (horizontal_) return row_piece;
    return std::max<std::size_t>(min_strip, strip_budget / (slots_ + 2) / 8 * 8);
  }

  // Two texels at a time. max(b, a) and min(b, a) in this operand order answer a when the
  // values compare equal or either is NaN, as std::max(a, b) and std::min(a, b) do per component.
  static __m256 combine(__m256 a, __m256 b) { return Dilate ? _mm256_max_ps(b, a) : _mm256_min_ps(b, a); }
  static __m128 combine(__m128 a, __m128 b) { return Dilate ? _mm_max_ps(b, a) : _mm_min_ps(b, a); }

  static __m256 load2(const float4* texels) { return _mm256_loadu_ps(&texels->x); }

  // Texels [x0, x0 + count) of input row (y, z) into `target`: straight from the texture when it
  // has the output's size, else the whole resampled row (x0 = 0).
  void read_line(std::size_t y, std::size_t z, std::size_t x0, std::size_t count, float4* target,
                 ResampledInput::Reader& reader) const {
    if (direct_) {
      input_.texture().read_row(target, count, x0, y, z);
    } else {
      reader.row(y, z, target);
    }
  }

  // Asks for the cache lines of texels [x0, x0 + count) of input row (y, z) ahead of their use:
  // a strip's rows lie a row's bytes apart, which the hardware does not foresee.
  void prefetch(std::size_t y, std::size_t z, std::size_t x0, std::size_t count) const {
    const Texture& texture = input_.texture();
    const std::byte* begin = texture.texel(x0, y, z);
    const std::byte* end = begin + count * texture.bytes_per_texel();
    for (const std::byte* line = begin; line < end; line += 64) _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T0);
  }

  // The window along the row for outputs [x0, x0 + count): the input texels they see, padded by
  // the edge texels where the window passes the row's ends.
  void along_row(std::size_t y, std::size_t z, std::size_t x0, std::size_t count, float4* padded, float4* target,
                 ResampledInput::Reader& reader) const {
    const std::size_t width = output_.width();
    const std::size_t first = direct_ ? x0 - std::min(x0, radius_) : 0;
    const std::size_t end = direct_ ? std::min(x0 + count + radius_, width) : width;
    // padded[i] holds input texel x0 − radius + i.
    float4* inside = padded + (first + radius_ - x0);
    read_line(y, z, first, end - first, inside, reader);
    std::fill(padded, inside, inside[0]);
    float4* const read_end = inside + (end - first);
    std::fill(read_end, std::max(read_end, padded + count + 2 * radius_), read_end[-1]);
    write_out(y, z, x0, count, target, [&](const auto& out) {
      combine_lines([padded](std::size_t k) { return padded + k; }, 2 * radius_ + 1, count, out);
    });
  }

  // Input row yy of slice z, texels [x0, x0 + count), from the ring, read into it unless held.
  const float4* ring_line(std::int64_t yy, std::size_t z, std::size_t x0, std::size_t count, Ring& ring,
                          ResampledInput::Reader& reader) const {
    const auto last = static_cast<std::int64_t>(output_.height()) - 1;
    const std::size_t slot = static_cast<std::size_t>(yy) % slots_;
    const std::int64_t key = static_cast<std::int64_t>(z) * (last + 1) + yy;
    float4* line = ring.lines + slot * ring.stride;
    if (ring.held[slot] != key) {
      read_line(static_cast<std::size_t>(yy), z, x0, count, line, reader);
      ring.held[slot] = key;
      if (pairs_) ring.nan[slot] = has_nan(line, count);
      if (direct_ && yy + prefetch_rows <= last) prefetch(static_cast<std::size_t>(yy) + prefetch_rows, z, x0, count);
    }
    return line;
  }

  // Eight texels at a time: NaN is the one value unordered with itself.
  static bool has_nan(const float4* line, std::size_t count) {
    __m256 unordered[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
      for (std::size_t i = 0; i < 4; ++i) {
        const __m256 v = load2(line + x + 2 * i);
        unordered[i] = _mm256_or_ps(unordered[i], _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
      }
    }
    __m128 rest = _mm_setzero_ps();
    for (; x < count; ++x) {
      const __m128 v = _mm_load_ps(&line[x].x);
      rest = _mm_or_ps(rest, _mm_cmpunord_ps(v, v));
    }
    const __m256 all = _mm256_or_ps(_mm256_or_ps(unordered[0], unordered[1]), _mm256_or_ps(unordered[2], unordered[3]));
    return _mm256_movemask_ps(all) != 0 || _mm_movemask_ps(rest) != 0;
  }

  // The window across rows for outputs [x0, x0 + count) of row y.
  void across_rows(std::size_t y, std::size_t z, std::size_t x0, std::size_t count, Ring& ring, float4* target,
                   ResampledInput::Reader& reader) const {
    const auto last = static_cast<std::int64_t>(output_.height()) - 1;
    const std::int64_t low =
        std::max<std::int64_t>(static_cast<std::int64_t>(y) - static_cast<std::int64_t>(radius_), 0);
    const std::int64_t high = std::min(static_cast<std::int64_t>(y + radius_), last);
    // With a window wider than the ring every row shares one slot: each is combined into the
    // target as soon as it is read. Otherwise the window's rows are combined in one sweep.
    const bool one_slot = slots_ == 1 && high > low;
    const float4* lines[max_ring];
    std::size_t taken = 0;
    for (std::int64_t yy = low; yy <= high; ++yy) {
      const float4* line = ring_line(yy, z, x0, count, ring, reader);
      if (!one_slot) {
        lines[taken++] = line;
      } else if (yy == low) {
        std::copy(line, line + count, target);
      } else {
        const float4* pair[] = {target, line};
        combine_lines([&pair](std::size_t j) { return pair[j]; }, 2, count, FloatTexels{target});
      }
    }
    if (one_slot) {
      output_.write_row(target, count, x0, y, z);
      return;
    }
    write_out(y, z, x0, count, target, [&](const auto& out) {
      combine_lines([&lines](std::size_t j) { return lines[j]; }, taken, count, out);
    });
  }

  // Outputs of rows y and y + 1, both windows inside the texture: they share all rows but the
  // first of y's and the last of y + 1's, which are combined once. Without NaN, combining a
  // window's rows in order answers the first of its largest (or smallest) values however the
  // rows are grouped, so this gives the bits of two sweeps; with a NaN in any of the rows it
  // returns false and writes nothing.
  bool across_pair(std::size_t y, std::size_t z, std::size_t x0, std::size_t count, Ring& ring, float4* first,
                   float4* second, ResampledInput::Reader& reader) const {
    const std::int64_t low = static_cast<std::int64_t>(y - radius_);
    const std::size_t rows = 2 * radius_ + 2;
    const float4* lines[max_ring];
    bool nan = false;
    for (std::size_t j = 0; j < rows; ++j) {
      lines[j] = ring_line(low + static_cast<std::int64_t>(j), z, x0, count, ring, reader);
      nan = nan || ring.nan[static_cast<std::size_t>(low + static_cast<std::int64_t>(j)) % slots_];
    }
    if (nan) return false;
    const std::size_t end = rows - 1;
    const auto sweep = [&](const auto& upper, const auto& lower) {
      std::size_t x = 0;
      for (; x + 8 <= count; x += 8) {
        __m256 shared[4];
        for (std::size_t i = 0; i < 4; ++i) shared[i] = load2(lines[1] + x + 2 * i);
        for (std::size_t j = 2; j < end; ++j) {
          for (std::size_t i = 0; i < 4; ++i) shared[i] = combine(shared[i], load2(lines[j] + x + 2 * i));
        }
        for (std::size_t i = 0; i < 4; ++i) {
          upper.two(x + 2 * i, combine(load2(lines[0] + x + 2 * i), shared[i]));
          lower.two(x + 2 * i, combine(shared[i], load2(lines[end] + x + 2 * i)));
        }
      }
      for (; x < count; ++x) {
        __m128 shared = _mm_load_ps(&lines[1][x].x);
        for (std::size_t j = 2; j < end; ++j) shared = combine(shared, _mm_load_ps(&lines[j][x].x));
        upper.one(x, combine(_mm_load_ps(&lines[0][x].x), shared));
        lower.one(x, combine(shared, _mm_load_ps(&lines[end][x].x)));
      }
    };
    if (half_output_) {
      sweep(HalfTexels{output_.texel(x0, y, z)}, HalfTexels{output_.texel(x0, y + 1, z)});
    } else {
      sweep(FloatTexels{first}, FloatTexels{second});
      output_.write_row(first, count, x0, y, z);
      output_.write_row(second, count, x0, y + 1, z);
    }
    return true;
  }

  // Where combined texels go: float texels of a buffer, or straight into a half-float output
  // row, converted in registers with the rounding of a row conversion.
  struct FloatTexels {
    float4* target;
    void two(std::size_t x, __m256 v) const { _mm256_storeu_ps(&target[x].x, v); }
    void one(std::size_t x, __m128 v) const { _mm_store_ps(&target[x].x, v); }
  };
  struct HalfTexels {
    std::byte* row;
    void two(std::size_t x, __m256 v) const {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 8 * x), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
    }
    void one(std::size_t x, __m128 v) const {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 8 * x), _mm_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
    }
  };

  // Output texels [x0, x0 + count) of row (y, z) from `combine(out)`: straight into a half-float
  // output, else through `buffer`.
  template <typename Combine>
  void write_out(std::size_t y, std::size_t z, std::size_t x0, std::size_t count, float4* buffer,
                 const Combine& combine) const {
    if (half_output_) {
      combine(HalfTexels{output_.texel(x0, y, z)});
      return;
    }
    combine(FloatTexels{buffer});
    output_.write_row(buffer, count, x0, y, z);
  }

  // out = the combination of lines line(0) … line(count − 1), in that order, over their
  // first `texels` texels; eight texels at a time in four independent chains.
  template <typename Line, typename Out>
  void combine_lines(const Line& line, std::size_t count, std::size_t texels, const Out& out) const {
    std::size_t x = 0;
    for (; x + 8 <= texels; x += 8) {
      const float4* first = line(0) + x;
      __m256 v0 = load2(first), v1 = load2(first + 2), v2 = load2(first + 4), v3 = load2(first + 6);
      for (std::size_t j = 1; j < count; ++j) {
        const float4* next = line(j) + x;
        v0 = combine(v0, load2(next));
        v1 = combine(v1, load2(next + 2));
        v2 = combine(v2, load2(next + 4));
        v3 = combine(v3, load2(next + 6));
      }
      out.two(x, v0);
      out.two(x + 2, v1);
      out.two(x + 4, v2);
      out.two(x + 6, v3);
    }
    for (; x < texels; ++x) {
      __m128 value = _mm_load_ps(&line(0)[x].x);
      for (std::size_t j = 1; j < count; ++j) value = combine(value, _mm_load_ps(&line(j)[x].x));
      out.one(x, value);
    }
  }

  Texture output_;
  ResampledInput input_;
  Grid grid_;
  std::size_t columns_;
  std::size_t radius_ = 0;
  std::size_t slots_ = 0;
  // Whether outputs across rows may be made two at a time.
  bool pairs_ = false;
  bool half_output_ = false;
  // Whether input rows are read straight from the texture, in pieces of piece_ texels.
  bool direct_ = false;
  std::size_t piece_ = 0;
  bool horizontal_ = true;
};

}  // namespace

constinit const FunctionEntry kernel_dilate = function_entry<Morphology<true>>(abi::morphology::dilate_name);
constinit const FunctionEntry kernel_erode = function_entry<Morphology<false>>(abi::morphology::erode_name);

}  // namespace morvalen::shaders
