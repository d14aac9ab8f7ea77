// "kernel_derivative_edges": a soft mask of the strong edges of the smoothed image (0), written
// into the destination (1):
//   l(p) = log2(max(Y(p), 0) + 2⁻⁸)             contrast in stops, the darkest noise damped
//   g    = √(dx² + dy²)   the stops across 2d texels, with
//          dx = l(x + d, y) − l(x − d, y),  dy = l(x, y + d) − l(x, y − d)
//   e    = 1 − exp(−½ · strength · g),  destination = (e, e, e, 1)
// (log2 and exp are the eight-wide forms of FastMath.h, far finer than a half float's step),
// with d = the edge width (2) / 2 rounded, held to [1, 64], positions clamped to the edge, and
// the strength (3) held to [0, 10³]; Y the Rec.709 luminance. An input of another size is
// sampled bilinearly at the destination's size.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "shaders/abi/kernels/edges/DerivativeEdges.h"
#include "shaders/kernels/common/TexelRuns.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowInputs.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::derivative_edges;

class DerivativeEdges {
public:
  static constexpr const auto& arguments = contract::arguments;
  // A range converts the rows above and below its first row once more than its neighbour does:
  // ranges of this many rows keep that share small.
  static constexpr std::size_t min_rows_per_task = 32;

  DerivativeEdges(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        source_(resampled_to(destination_, args.texture(contract::source))),
        reach_(static_cast<std::size_t>(
            std::lround(bounded(args.value<float>(contract::edge_width), 2.0f, 2.0f * max_reach, 2.0f) * 0.5f))),
        gain_(-0.5f * bounded(args.value<float>(contract::edge_strength), 0.0f, 1.0e3f, 0.0f) * log2_e),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {}

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    const std::size_t width = destination_.width();
    const std::size_t slots = 2 * reach_ + 1;
    // A ring of rows of stops, so that consecutive output rows convert each input row once; then
    // the result, the input row with its scratch, and the exponents of a row.
    const std::size_t ring_texels = (slots * width + 3) / 4;
    const std::size_t exponent_texels = (width + 3) / 4;
    float* ring =
        reinterpret_cast<float*>(scratch_texels(ring_texels + 2 * width + source_.scratch_size() + exponent_texels));
    float4* result = reinterpret_cast<float4*>(ring) + ring_texels;
    float4* line = result + width;
    float4* scratch = line + width;
    float* exponents = reinterpret_cast<float*>(scratch + source_.scratch_size());
    std::array<std::int64_t, max_slots> held;
    held.fill(-1);
    const std::size_t last = destination_.height() - 1;
    const auto stops = [&](std::size_t y, std::size_t z) {
      const std::size_t slot = y % slots;
      const auto key = static_cast<std::int64_t>(z * destination_.height() + y);
      float* target = ring + slot * width;
      if (held[slot] != key) {
        source_.row(y, z, line, scratch);
        texel_runs::each_eight_to_floats(line, target, width, [](const planes::Planes& p) {
          return texel_runs::positive(texel_runs::luminance(p)) + _mm256_set1_ps(1.0f / 256.0f);
        });
        fast::log2(target, width);
        held[slot] = key;
      }
      return static_cast<const float*>(target);
    };
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      const float* above = stops(y > reach_ ? y - reach_ : 0, z);
      const float* below = stops(std::min(y + reach_, last), z);
      const float* here = stops(y, z);
      const auto gradient = [&](std::size_t x, std::size_t left, std::size_t right) {
        const float dx = here[right] - here[left];
        const float dy = below[x] - above[x];
        exponents[x] = gain_ * std::sqrt(dx * dx + dy * dy);
      };
      // Positions are clamped only within the reach of either edge; the loop between them runs
      // without, so that it vectorises.
      const std::size_t inner_begin = std::min(reach_, columns_);
      const std::size_t inner_end =
          width > reach_ ? std::max(inner_begin, std::min(columns_, width - reach_)) : inner_begin;
      for (std::size_t x = 0; x < inner_begin; ++x) gradient(x, 0, std::min(x + reach_, width - 1));
      for (std::size_t x = inner_begin; x < inner_end; ++x) gradient(x, x - reach_, x + reach_);
      for (std::size_t x = inner_end; x < columns_; ++x) {
        gradient(x, x > reach_ ? x - reach_ : 0, std::min(x + reach_, width - 1));
      }
      fast::exp2(exponents, columns_);
      for (std::size_t x = 0; x < columns_; ++x) {
        const float e = 1.0f - exponents[x];
        result[x] = float4{e, e, e, 1.0f};
      }
      destination_.write_row(result, columns_, 0, y, z);
    }
  }

private:
  static constexpr std::size_t max_reach = 64;
  static constexpr float log2_e = 1.44269504f;
  static constexpr std::size_t max_slots = 2 * max_reach + 1;

  Texture destination_;
  ResampledInput source_;
  std::size_t reach_;
  float gain_;  // −½ · strength · log2 e: the exponent of 2 per stop of g
  Grid grid_;
  std::size_t columns_;
};

}  // namespace

constinit const FunctionEntry kernel_derivative_edges = function_entry<DerivativeEdges>(contract::name);

}  // namespace morvalen::shaders
