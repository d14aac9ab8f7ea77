// "kernel_saturation_average": along the direction (3), each texel takes the average
// chromaticity of its window of `size` (2) texels on each side, keeping its own luminance:
//   q_k = rgb_k / Y_k (neutral for black),  σ_k = max_c |q_k,c − 1|
//   w_k = Y_k / (Y_k + 2⁻⁶) / (1 + 4σ_k) + 2⁻²⁰    bright, weakly saturated texels count more
//   destination = (Y_0 · Σ w_k q_k / Σ w_k, alpha_0)   (the centre texel itself where Y_0 is black)
// Y the Rec.709 luminance of linear light, positions clamped to the edge, the window held to 32
// texels on each side. Thin, strongly coloured fringes take the colour of their surroundings; an
// even area keeps its colour. An input of another size is resampled bilinearly to the
// destination's size (1); the input and the destination must be different textures.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "shaders/abi/kernels/ca_reduction/SaturationAverage.h"
#include "shaders/kernels/ca_reduction/Chromaticity.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::saturation_average;

class SaturationAverage {
public:
  static constexpr const auto& arguments = contract::arguments;
  // Down the columns a range weighs the rows of its window's border once more than its
  // neighbour does: ranges of this many rows keep that share small.
  static constexpr std::size_t min_rows_per_task = 32;

  SaturationAverage(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        input_(resampled_to(destination_, args.texture(contract::source))),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {
    const int2 d = args.value<int2>(contract::direction);
    horizontal_ = is_row_step(d);
    if (!horizontal_ && !is_column_step(d)) {
      throw std::runtime_error(std::string(contract::name) + ": direction (" + std::to_string(d.x) + ", " +
                               std::to_string(d.y) + ") is not along one axis");
    }
    if (input_.texture().data() == destination_.data()) {
      throw std::runtime_error(std::string(contract::name) + ": the input and the output are the same texture");
    }
    const std::int64_t line = horizontal_ ? destination_.width() : destination_.height();
    reach_ = static_cast<std::size_t>(std::clamp<std::int64_t>(args.value<std::int32_t>(contract::size), 0,
                                                               std::min<std::int64_t>(max_reach, line - 1)));
  }

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    const std::size_t width = destination_.width();
    const std::size_t slots = horizontal_ ? 1 : 2 * reach_ + 1;
    // The weighted chromaticities (w·q, w) of a ring of rows, the centre row, the result, and
    // the scratch of the input.
    float4* ring = scratch_texels((slots + 2) * width + input_.scratch_size());
    float4* centre = ring + slots * width;
    float4* result = centre + width;
    float4* scratch = result + width;
    std::array<std::int64_t, max_slots> held;
    held.fill(-1);
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      input_.row(y, z, centre, scratch);
      if (horizontal_) {
        weighted_row(centre, ring, width);
        window_sums(ring, width, result);
        for (std::size_t x = 0; x < columns_; ++x) result[x] = average(centre[x], result[x]);
      } else {
        const std::size_t last = destination_.height() - 1;
        // The window's rows lie in distinct slots of the ring, so all stay there until summed.
        std::array<const float4*, max_slots> lines;
        for (std::size_t k = 0; k < 2 * reach_ + 1; ++k) {
          const std::size_t yy = std::clamp<std::int64_t>(
              static_cast<std::int64_t>(y + k) - static_cast<std::int64_t>(reach_), 0, static_cast<std::int64_t>(last));
          lines[k] = weighted_row(yy, z, ring, held.data(), slots, scratch);
        }
        column_sums(lines.data(), 2 * reach_ + 1, result);
        for (std::size_t x = 0; x < columns_; ++x) result[x] = average(centre[x], result[x]);
      }
      destination_.write_row(result, columns_, 0, y, z);
    }
  }

private:
  static constexpr std::int64_t max_reach = 32;
  static constexpr std::size_t max_slots = 2 * max_reach + 1;

  static float4 weighted(float4 light) {
    const float y = positive(luminance(light));
    const float3 q = chromaticity(light);
    const float saturation = largest(abs(q - float3{1.0f, 1.0f, 1.0f}));
    const float w = y / ((y + 1.0f / 64.0f) * (1.0f + 4.0f * saturation)) + 1.0f / 1048576.0f;
    return make_float4(q * w, w);
  }

  // The sum of the window along the row for each of the first columns_ texels, positions
  // clamped to the edge (the edge texel counted once for each position beyond it). Where the
  // window lies inside the row, four texels at a time, two to a register, each adding its
  // window's texels in the same order as at the edges.
  void window_sums(const float4* ring, std::size_t width, float4* sums) const {
    const auto at_edge = [&](std::size_t x) {
      const std::size_t low = x > reach_ ? x - reach_ : 0;
      const std::size_t high = std::min(x + reach_, width - 1);
      float4 sum = ring[low] * static_cast<float>(reach_ - (x - low) + 1);
      for (std::size_t k = low + 1; k < high; ++k) sum += ring[k];
      if (high > low) sum += ring[high] * static_cast<float>(reach_ - (high - x) + 1);
      return sum;
    };
    const std::size_t inside = std::min(reach_, columns_);
    const std::size_t inside_end = std::max(inside, std::min(columns_, width - reach_));
    std::size_t x = 0;
    for (; x < inside; ++x) sums[x] = at_edge(x);
    for (; x + 4 <= inside_end; x += 4) {
      const float* first = &ring[x - reach_].x;
      __m256 low = _mm256_loadu_ps(first);
      __m256 high = _mm256_loadu_ps(first + 8);
      for (std::size_t k = 1; k <= 2 * reach_; ++k) {
        low = _mm256_add_ps(low, _mm256_loadu_ps(first + 4 * k));
        high = _mm256_add_ps(high, _mm256_loadu_ps(first + 4 * k + 8));
      }
      _mm256_storeu_ps(&sums[x].x, low);
      _mm256_storeu_ps(&sums[x + 2].x, high);
    }
    for (; x < columns_; ++x) sums[x] = at_edge(x);
  }

  // Σ_k lines[k][x] for the first columns_ texels, each sum added from 0 in the order of k, as
  // many texels at a time as registers hold, so that the sums stay in them while the lines pass.
  void column_sums(const float4* const* lines, std::size_t count, float4* sums) const {
    constexpr std::size_t block = 16;  // texels: eight registers of two
    std::size_t x = 0;
    for (; x + block <= columns_; x += block) {
      __m256 sum[block / 2];
      for (__m256& s : sum) s = _mm256_setzero_ps();
      for (std::size_t k = 0; k < count; ++k) {
        const float* line = &lines[k][x].x;
        for (std::size_t v = 0; v < block / 2; ++v) sum[v] = _mm256_add_ps(sum[v], _mm256_loadu_ps(line + 8 * v));
      }
      for (std::size_t v = 0; v < block / 2; ++v) _mm256_storeu_ps(&sums[x + 2 * v].x, sum[v]);
    }
    for (; x < columns_; ++x) {
      float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
      for (std::size_t k = 0; k < count; ++k) sum += lines[k][x];
      sums[x] = sum;
    }
  }

  // weighted() of `count` texels, eight at a time with their channels gathered into lanes, each
  // value rounded as in weighted(); `out` may be `in`.
  static void weighted_row(const float4* in, float4* out, std::size_t count) {
    const __m256i channel = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    alignas(32) float lanes[4][8];
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
      const float* first = &in[x].x;
      const __m256 r = _mm256_i32gather_ps(first, channel, 4);
      const __m256 g = _mm256_i32gather_ps(first + 1, channel, 4);
      const __m256 b = _mm256_i32gather_ps(first + 2, channel, 4);
      const __m256 lum = _mm256_add_ps(
          _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.2126f), r), _mm256_mul_ps(_mm256_set1_ps(0.7152f), g)),
          _mm256_mul_ps(_mm256_set1_ps(0.0722f), b));
      const __m256 y = _mm256_and_ps(lum, _mm256_cmp_ps(lum, zero, _CMP_GT_OQ));
      // The chromaticity, neutral where the luminance is not above the floor.
      const __m256 coloured = _mm256_cmp_ps(lum, _mm256_set1_ps(chromaticity_floor), _CMP_GT_OQ);
      const __m256 inverse = _mm256_div_ps(one, lum);
      const __m256 qr = _mm256_blendv_ps(one, _mm256_mul_ps(r, inverse), coloured);
      const __m256 qg = _mm256_blendv_ps(one, _mm256_mul_ps(g, inverse), coloured);
      const __m256 qb = _mm256_blendv_ps(one, _mm256_mul_ps(b, inverse), coloured);
      const __m256 sr = _mm256_andnot_ps(sign, _mm256_sub_ps(qr, one));
      const __m256 sg = _mm256_andnot_ps(sign, _mm256_sub_ps(qg, one));
      const __m256 sb = _mm256_andnot_ps(sign, _mm256_sub_ps(qb, one));
      // largest(): r > g ? (r > b ? r : b) : (g > b ? g : b), NaN comparing false as there.
      const __m256 r_or_b = _mm256_blendv_ps(sb, sr, _mm256_cmp_ps(sr, sb, _CMP_GT_OQ));
      const __m256 g_or_b = _mm256_blendv_ps(sb, sg, _mm256_cmp_ps(sg, sb, _CMP_GT_OQ));
      const __m256 saturation = _mm256_blendv_ps(g_or_b, r_or_b, _mm256_cmp_ps(sr, sg, _CMP_GT_OQ));
      const __m256 w = _mm256_add_ps(
          _mm256_div_ps(y, _mm256_mul_ps(_mm256_add_ps(y, _mm256_set1_ps(1.0f / 64.0f)),
                                         _mm256_add_ps(one, _mm256_mul_ps(_mm256_set1_ps(4.0f), saturation)))),
          _mm256_set1_ps(1.0f / 1048576.0f));
      _mm256_store_ps(lanes[0], _mm256_mul_ps(qr, w));
      _mm256_store_ps(lanes[1], _mm256_mul_ps(qg, w));
      _mm256_store_ps(lanes[2], _mm256_mul_ps(qb, w));
      _mm256_store_ps(lanes[3], w);
      for (std::size_t i = 0; i < 8; ++i) out[x + i] = {lanes[0][i], lanes[1][i], lanes[2][i], lanes[3][i]};
    }
    for (; x < count; ++x) out[x] = weighted(in[x]);
  }

  static float4 average(float4 centre, float4 sum) {
    const float y = luminance(centre);
    if (!(y > chromaticity_floor)) return centre;
    return make_float4(rgb(sum) * (y / sum.w), centre.w);
  }

  // Row yy of slice z as weighted chromaticities, from the ring: row r lives in slot r mod
  // slots, and `held` says which row each slot holds.
  const float4* weighted_row(std::size_t yy, std::size_t z, float4* ring, std::int64_t* held, std::size_t slots,
                             float4* scratch) const {
    const std::size_t width = destination_.width();
    const std::size_t slot = yy % slots;
    const auto key = static_cast<std::int64_t>(z * destination_.height() + yy);
    float4* line = ring + slot * width;
    if (held[slot] != key) {
      input_.row(yy, z, line, scratch);
      weighted_row(line, line, width);
      held[slot] = key;
    }
    return line;
  }

  Texture destination_;
  ResampledInput input_;
  Grid grid_;
  std::size_t columns_;
  std::size_t reach_ = 0;
  bool horizontal_ = true;
};

}  // namespace

constinit const FunctionEntry kernel_saturation_average = function_entry<SaturationAverage>(contract::name);

}  // namespace morvalen::shaders
