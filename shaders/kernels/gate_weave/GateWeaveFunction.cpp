// "kernel_gate_weave": the frame moved by (translate_x, translate_y) frame heights, turned by the
// angle about its centre c (clockwise as seen: y runs down) and magnified by 1 / scale, in one
// resampling. A source point p shows at q = c + R(angle) · (p − c) / scale + t, so the
// destination texel centre q takes the source at
//   p = c + scale · R(−angle) · (q − c − t)
// (in destination pixels, stretched to the source's size when it differs), sampled in linear
// light with the Catmull-Rom bicubic, edges clamped (beyond the frame the edge texels repeat,
// which the zoom the weave asks for keeps out of sight), and each result held per channel to the
// range of the four source texels nearest to p:
//   out = clamp(Σ_ij w_i(p.x) · w_j(p.y) · s_ij, min s_nearest, max s_nearest),
// so that the filter keeps its sharpness without ringing at hard edges: light at or above zero
// never becomes negative, nor brighter than its brightest neighbour. Scale 1 with no offset and
// no angle copies the source. Settings are held to what the weave can ask: scale to [0.5, 2]
// (not finite or not positive: 1), offsets to ±0.5 frame heights and the angle to ±π (not
// finite: 0).
//
// The taps are read from float copies of the source: for a block of destination rows and
// columns, the source texels its samples can reach are converted (and decoded to light) once.
// Positions and weights are computed eight texels at a time; the sixteen taps of a texel are
// summed two texels (all four channels each) per vector.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "shaders/abi/kernels/gate_weave/GateWeave.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowCopy.h"
#include "shaders/runtime/Sampler.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::gate_weave;

// Destination blocks of at most this many columns and rows read one block of source texels.
constexpr std::int64_t block_columns = 128;
constexpr std::int64_t block_rows = 32;

struct Span {
  std::int64_t begin, end;
};

class GateWeave {
public:
  static constexpr const auto& arguments = contract::arguments;
  // A task takes whole blocks of rows: a block shorter than that reads its source rows and the
  // filter's reach around them for fewer destination rows.
  static constexpr std::size_t min_rows_per_task = block_rows;

  GateWeave(const Arguments& args, const Grid& grid)
      : source_(args.texture(contract::source)),
        destination_(args.output(contract::destination)),
        copy_(source_, destination_, grid.width),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {
    if (source_.data() == destination_.data()) {
      throw std::runtime_error("kernel_gate_weave: the source and the destination are the same texture");
    }
    const float scale = args.value<float>(contract::scale);
    const float s = std::isfinite(scale) && scale > 0.0f ? std::clamp(scale, 0.5f, 2.0f) : 1.0f;
    const float tx = setting(args.value<float>(contract::translate_x), -0.5f, 0.5f, 0.0f);
    const float ty = setting(args.value<float>(contract::translate_y), -0.5f, 0.5f, 0.0f);
    const float angle =
        setting(args.value<float>(contract::angle), -std::numbers::pi_v<float>, std::numbers::pi_v<float>, 0.0f);
    identity_ = s == 1.0f && tx == 0.0f && ty == 0.0f && angle == 0.0f && source_.same_size(destination_);

    // p = A · q + b, in source pixels.
    const double width = destination_.width();
    const double height = destination_.height();
    const double stretch_x = source_.width() / width;
    const double stretch_y = source_.height() / height;
    const double cos_a = std::cos(static_cast<double>(angle));
    const double sin_a = std::sin(static_cast<double>(angle));
    const double cx = 0.5 * width;
    const double cy = 0.5 * height;
    const double qx = cx + tx * height;  // where the centre goes
    const double qy = cy + ty * height;
    a_[0] = static_cast<float>(stretch_x * s * cos_a);
    a_[1] = static_cast<float>(stretch_x * s * sin_a);
    a_[2] = static_cast<float>(-stretch_y * s * sin_a);
    a_[3] = static_cast<float>(stretch_y * s * cos_a);
    b_[0] = static_cast<float>(stretch_x * (cx - s * (cos_a * qx + sin_a * qy)));
    b_[1] = static_cast<float>(stretch_y * (cy - s * (-sin_a * qx + cos_a * qy)));
  }

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    if (identity_) {
      for (std::size_t row = rows.begin; row < rows.end; ++row) {
        const auto [y, z] = row_position(row, grid_);
        if (y < destination_.height() && z < destination_.depth()) copy_(y, z);
      }
      return;
    }
    // Blocks of rows within one slice.
    for (std::size_t row = rows.begin; row < rows.end;) {
      const auto [y, z] = row_position(row, grid_);
      const std::size_t in_slice = grid_.height - y;
      const std::size_t count = std::min({rows.end - row, in_slice, static_cast<std::size_t>(block_rows)});
      row += count;
      if (z >= destination_.depth() || y >= destination_.height()) continue;
      const Span block_y{static_cast<std::int64_t>(y),
                         static_cast<std::int64_t>(std::min<std::size_t>(y + count, destination_.height()))};
      for (std::int64_t x = 0; x < static_cast<std::int64_t>(columns_); x += block_columns) {
        draw_block({x, std::min<std::int64_t>(x + block_columns, static_cast<std::int64_t>(columns_))}, block_y, z);
      }
    }
  }

private:
  struct Point {
    float x, y;
  };

  Point source_position(float x, float y) const {
    return {a_[0] * x + a_[1] * y + b_[0], a_[2] * x + a_[3] * y + b_[1]};
  }

  // The source texels that the samples of destination texels [x0, x1) × [y0, y1) reach: the
  // corners' images, widened by the bicubic's reach and a texel against rounding.
  void reach(Span xs, Span ys, Span& columns, Span& rows) const {
    float low_x = INFINITY, high_x = -INFINITY, low_y = INFINITY, high_y = -INFINITY;
    for (const float x : {static_cast<float>(xs.begin), static_cast<float>(xs.end)}) {
      for (const float y : {static_cast<float>(ys.begin), static_cast<float>(ys.end)}) {
        const Point p = source_position(x, y);
        low_x = std::min(low_x, p.x);
        high_x = std::max(high_x, p.x);
        low_y = std::min(low_y, p.y);
        high_y = std::max(high_y, p.y);
      }
    }
    columns = {static_cast<std::int64_t>(std::floor(low_x - 0.5f)) - 2,
               static_cast<std::int64_t>(std::floor(high_x - 0.5f)) + 4};
    rows = {static_cast<std::int64_t>(std::floor(low_y - 0.5f)) - 2,
            static_cast<std::int64_t>(std::floor(high_y - 0.5f)) + 4};
  }

  // Source rows `rows` over columns `columns` of slice z, edges clamped, as light. The columns
  // may lie partly or wholly beyond the frame on either side: what lies beyond repeats the
  // nearest edge texel.
  void fill(float4* block, Span columns, Span rows, std::size_t z) const {
    const auto width = static_cast<std::int64_t>(source_.width());
    const auto height = static_cast<std::int64_t>(source_.height());
    const std::int64_t span = columns.end - columns.begin;
    // The source columns read: the block's columns within the frame, or the one edge column
    // nearest to a block that lies wholly beyond it.
    const std::int64_t first = std::clamp<std::int64_t>(columns.begin, 0, width - 1);
    const std::int64_t last = std::clamp<std::int64_t>(columns.end - 1, first, width - 1);
    const std::int64_t read = std::min(last - first + 1, span);
    // Where the read columns land in the block's line: at their own place when it lies within
    // the block, at the block's near end when the block lies wholly beyond the frame.
    const std::int64_t offset = std::clamp<std::int64_t>(first - columns.begin, 0, span - read);
    const std::size_t slice = std::min<std::size_t>(z, source_.depth() - 1);
    for (std::int64_t r = rows.begin; r < rows.end; ++r) {
      float4* line = block + (r - rows.begin) * span;
      const auto y = static_cast<std::size_t>(std::clamp<std::int64_t>(r, 0, height - 1));
      float4* inside = line + offset;
      working_space::read_light(source_, inside, static_cast<std::size_t>(read), static_cast<std::size_t>(first), y,
                                slice);
      std::fill(line, inside, inside[0]);
      std::fill(inside + read, line + span, inside[read - 1]);
    }
  }

  // The Catmull-Rom weights of the taps i − 1 … i + 2 for eight positions t in [0, 1) past i
  // (the formula of detail::catmull_rom_weights).
  static void catmull_rom_weights(__m256 t, __m256 weight[4]) {
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 t2 = _mm256_mul_ps(t, t);
    const __m256 t3 = _mm256_mul_ps(t2, t);
    const __m256 minus_t = _mm256_sub_ps(_mm256_setzero_ps(), t);
    weight[0] = _mm256_mul_ps(half, _mm256_sub_ps(_mm256_add_ps(minus_t, _mm256_mul_ps(two, t2)), t3));
    weight[1] = _mm256_mul_ps(half, _mm256_add_ps(_mm256_sub_ps(two, _mm256_mul_ps(_mm256_set1_ps(5.0f), t2)),
                                                  _mm256_mul_ps(_mm256_set1_ps(3.0f), t3)));
    weight[2] = _mm256_mul_ps(half, _mm256_sub_ps(_mm256_add_ps(t, _mm256_mul_ps(_mm256_set1_ps(4.0f), t2)),
                                                  _mm256_mul_ps(_mm256_set1_ps(3.0f), t3)));
    weight[3] = _mm256_mul_ps(half, _mm256_add_ps(_mm256_sub_ps(_mm256_setzero_ps(), t2), t3));
  }

  // For eight destination texels: the block offset of each one's first tap (row j − 1, column
  // i − 1) and its weights along x and y.
  struct Taps {
    alignas(32) std::int32_t first[8];
    alignas(32) float x[4][8];
    alignas(32) float y[4][8];
  };

  // Source positions of texel centres x … x + 7 of row y, relative to the block and held to the
  // positions whose four taps lie inside it (NaN as the lowest).
  void taps_of(std::int64_t x, std::int64_t y, Span columns, Span rows, std::int64_t span, Taps& taps) const {
    const __m256 centre_x = _mm256_add_ps(
        _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(x)),
                                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
        _mm256_set1_ps(0.5f));
    const float centre_y = static_cast<float>(y) + 0.5f;
    // p = A · q + b, as source_position computes it.
    const __m256 px = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(a_[0]), centre_x), _mm256_set1_ps(a_[1] * centre_y)),
        _mm256_set1_ps(b_[0]));
    const __m256 py = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(a_[2]), centre_x), _mm256_set1_ps(a_[3] * centre_y)),
        _mm256_set1_ps(b_[1]));
    const auto within = [](__m256 p, float offset, float last) {
      const __m256 f = _mm256_sub_ps(_mm256_sub_ps(p, _mm256_set1_ps(0.5f)), _mm256_set1_ps(offset));
      return _mm256_min_ps(_mm256_max_ps(f, _mm256_set1_ps(1.0f)), _mm256_set1_ps(last));
    };
    const __m256 fx = within(px, static_cast<float>(columns.begin), static_cast<float>(span - 3));
    const __m256 fy = within(py, static_cast<float>(rows.begin), static_cast<float>(rows.end - rows.begin - 3));
    const __m256 ix = _mm256_floor_ps(fx);
    const __m256 iy = _mm256_floor_ps(fy);
    __m256 wx[4], wy[4];
    catmull_rom_weights(_mm256_sub_ps(fx, ix), wx);
    catmull_rom_weights(_mm256_sub_ps(fy, iy), wy);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i first = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_cvttps_epi32(iy), one), _mm256_set1_epi32(static_cast<std::int32_t>(span))),
        _mm256_sub_epi32(_mm256_cvttps_epi32(ix), one));
    _mm256_store_si256(reinterpret_cast<__m256i*>(taps.first), first);
    for (int k = 0; k < 4; ++k) {
      _mm256_store_ps(taps.x[k], wx[k]);
      _mm256_store_ps(taps.y[k], wy[k]);
    }
  }

  // One destination texel from the sixteen taps at `tap` (rows `stride` floats apart), held to
  // the range of the four nearest: taps i and i + 1 of rows j and j + 1.
  static __m128 sample(const float* tap, std::size_t stride, const Taps& taps, int k) {
    __m256 pairs[4][2];  // per row: taps i − 1 and i, taps i + 1 and i + 2
    for (int j = 0; j < 4; ++j) {
      pairs[j][0] = _mm256_loadu_ps(tap + j * stride);
      pairs[j][1] = _mm256_loadu_ps(tap + j * stride + 8);
    }
    __m256 left = _mm256_mul_ps(pairs[0][0], _mm256_broadcast_ss(&taps.y[0][k]));
    __m256 right = _mm256_mul_ps(pairs[0][1], _mm256_broadcast_ss(&taps.y[0][k]));
    for (int j = 1; j < 4; ++j) {
      const __m256 w = _mm256_broadcast_ss(&taps.y[j][k]);
      left = _mm256_fmadd_ps(pairs[j][0], w, left);
      right = _mm256_fmadd_ps(pairs[j][1], w, right);
    }
    __m128 sum = _mm_mul_ps(_mm256_castps256_ps128(left), _mm_broadcast_ss(&taps.x[0][k]));
    sum = _mm_fmadd_ps(_mm256_extractf128_ps(left, 1), _mm_broadcast_ss(&taps.x[1][k]), sum);
    sum = _mm_fmadd_ps(_mm256_castps256_ps128(right), _mm_broadcast_ss(&taps.x[2][k]), sum);
    sum = _mm_fmadd_ps(_mm256_extractf128_ps(right, 1), _mm_broadcast_ss(&taps.x[3][k]), sum);
    // Taps i and i + 1 of rows j and j + 1.
    const __m256 upper = _mm256_loadu_ps(tap + stride + 4);
    const __m256 lower = _mm256_loadu_ps(tap + 2 * stride + 4);
    const __m256 low = _mm256_min_ps(upper, lower);
    const __m256 high = _mm256_max_ps(upper, lower);
    const __m128 least = _mm_min_ps(_mm256_castps256_ps128(low), _mm256_extractf128_ps(low, 1));
    const __m128 most = _mm_max_ps(_mm256_castps256_ps128(high), _mm256_extractf128_ps(high, 1));
    return _mm_min_ps(_mm_max_ps(sum, least), most);
  }

  void draw_block(Span xs, Span ys, std::size_t z) const {
    Span columns, rows;
    reach(xs, ys, columns, rows);
    const std::int64_t span = columns.end - columns.begin;
    const auto block_texels = static_cast<std::size_t>(span * (rows.end - rows.begin));
    const auto count = static_cast<std::size_t>(xs.end - xs.begin);
    float4* block = scratch_texels(block_texels + count);
    float4* out = block + block_texels;
    fill(block, columns, rows, z);
    const auto stride = static_cast<std::size_t>(4 * span);
    Taps taps;
    for (std::int64_t y = ys.begin; y < ys.end; ++y) {
      for (std::int64_t x = xs.begin; x < xs.end; x += 8) {
        taps_of(x, y, columns, rows, span, taps);
        float4* target = out + (x - xs.begin);
        const int run = static_cast<int>(std::min<std::int64_t>(8, xs.end - x));
        for (int k = 0; k < run; ++k) {
          _mm_store_ps(&target[k].x, sample(&block[taps.first[k]].x, stride, taps, k));
        }
      }
      working_space::write_encoded(destination_, out, count, static_cast<std::size_t>(xs.begin),
                                   static_cast<std::size_t>(y), z);
    }
  }

  Texture source_;
  Texture destination_;
  RowCopy copy_;
  Grid grid_;
  std::size_t columns_;
  bool identity_;
  float a_[4];
  float b_[2];
};

}  // namespace

constinit const FunctionEntry kernel_gate_weave = function_entry<GateWeave>(contract::name);

}  // namespace morvalen::shaders
