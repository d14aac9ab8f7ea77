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
// no angle copies the source. Settings are held to what the weave can ask, at any magnitude:
// scale to [0.5, 2], offsets to ±0.5 frame heights and the angle to ±π (not a number: scale 1,
// no offset, no angle).
//
// The taps are read from float copies of the source: for a block of destination rows and
// columns, the source texels its samples can reach are converted (and decoded to light) once.
// Positions and weights are computed eight texels at a time; the sixteen taps of a texel are
// summed two taps (all four channels each) per vector. Where the processor has AVX-512, the
// block is held as one plane per channel instead (half floats are decoded straight into them),
// and sixteen destination texels whose taps share a window of source rows and columns are summed
// together, one channel per vector, each source row segment loaded once and every texel's taps
// picked out of it (gate_weave::sample_row_wide, in runs of eight where sixteen do not share a
// window), and encoded from the channel vectors straight into a destination of half floats;
// other texels are summed one by one (gate_weave::sample_planes).
// Both give the same results as the two-tap form.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "shaders/abi/kernels/gate_weave/GateWeave.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/kernels/gate_weave/GateWeaveTaps.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowCopy.h"
#include "shaders/runtime/Sampler.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::gate_weave;

// Destination blocks of at most this many columns read one block of source texels; their rows
// are those of a task, cut into equal blocks of at most max_block_rows.
constexpr std::int64_t block_columns = 128;
constexpr std::size_t block_rows = 32;
constexpr std::size_t max_block_rows = 2 * block_rows;

struct Span {
  std::int64_t begin, end;
};

class GateWeave {
public:
  static constexpr const auto& arguments = contract::arguments;
  // A task takes at least block_rows rows, and the threads equal shares of them: a block of
  // fewer rows reads its source rows and the filter's reach around them for fewer destination rows.
  std::size_t rows_per_task() const { return balanced_rows_per_task(grid_.height, block_rows); }

  GateWeave(const Arguments& args, const Grid& grid)
      : source_(args.texture(contract::source)),
        destination_(args.output(contract::destination)),
        copy_(source_, destination_, grid.width),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {
    if (source_.data() == destination_.data()) {
      throw std::runtime_error("kernel_gate_weave: the source and the destination are the same texture");
    }
    const float s = setting(args.value<float>(contract::scale), 0.5f, 2.0f, 1.0f);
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
      const std::size_t piece = std::min(rows.end - row, grid_.height - y);
      const std::size_t blocks = (piece + max_block_rows - 1) / max_block_rows;
      const std::size_t count = (piece + blocks - 1) / blocks;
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

  // Where the source columns of a block row come from: the block's columns within the frame, or
  // the one edge column nearest to a block that lies wholly beyond it (`read` texels from source
  // column `first`), and where they land in the block's line: at their own place when it lies
  // within the block, at the block's near end when the block lies wholly beyond the frame
  // (`offset`). What lies beyond them repeats the nearest edge texel.
  struct LineReach {
    std::int64_t first, read, offset, span;
  };

  LineReach line_reach(Span columns) const {
    const auto width = static_cast<std::int64_t>(source_.width());
    const std::int64_t span = columns.end - columns.begin;
    const std::int64_t first = std::clamp<std::int64_t>(columns.begin, 0, width - 1);
    const std::int64_t last = std::clamp<std::int64_t>(columns.end - 1, first, width - 1);
    const std::int64_t read = std::min(last - first + 1, span);
    return {first, read, std::clamp<std::int64_t>(first - columns.begin, 0, span - read), span};
  }

  // The texels of a block line beyond the read ones: copies of the nearest read texel.
  template <typename Value>
  static void repeat_edges(Value* line, const LineReach& reach) {
    std::fill(line, line + reach.offset, line[reach.offset]);
    std::fill(line + reach.offset + reach.read, line + reach.span, line[reach.offset + reach.read - 1]);
  }

  // Source rows `rows` of slice z, edges clamped: decode(k, y, slice) for block row k, source
  // row y, with the next row's texels in `reach` fetched while this one is decoded.
  template <typename Decode>
  void each_row(Span rows, std::size_t z, const LineReach& reach, const Decode& decode) const {
    const auto height = static_cast<std::int64_t>(source_.height());
    const std::size_t slice = std::min<std::size_t>(z, source_.depth() - 1);
    const std::size_t row_bytes = static_cast<std::size_t>(reach.read) * source_.bytes_per_texel();
    for (std::int64_t r = rows.begin; r < rows.end; ++r) {
      const auto y = static_cast<std::size_t>(std::clamp<std::int64_t>(r, 0, height - 1));
      const auto next = static_cast<std::size_t>(std::clamp<std::int64_t>(r + 1, 0, height - 1));
      const auto* ahead = reinterpret_cast<const char*>(source_.texel(static_cast<std::size_t>(reach.first), next, slice));
      for (std::size_t at = 0; at < row_bytes; at += 64) _mm_prefetch(ahead + at, _MM_HINT_T0);
      decode(r - rows.begin, y, slice);
    }
  }

  // Source rows `rows` over columns `columns` of slice z, edges clamped, as light: each row is
  // decoded into line(k) for the block's row k, and done(k) is called once it is complete.
  template <typename Line, typename Done>
  void fill(Span columns, Span rows, std::size_t z, const Line& line_of, const Done& done) const {
    const LineReach reach = line_reach(columns);
    each_row(rows, z, reach, [&](std::int64_t k, std::size_t y, std::size_t slice) {
      float4* line = line_of(k);
      working_space::read_light(source_, line + reach.offset, static_cast<std::size_t>(reach.read),
                                static_cast<std::size_t>(reach.first), y, slice);
      repeat_edges(line, reach);
      done(k);
    });
  }

  // fill for a source of half floats, decoded straight into the block's planes.
  void fill_planes(Span columns, Span rows, std::size_t z, const gate_weave::Planes& planes) const {
    const LineReach reach = line_reach(columns);
    const float* light = working_space::detail::half_light().data();
    each_row(rows, z, reach, [&](std::int64_t k, std::size_t y, std::size_t slice) {
      float* row = planes.plane + static_cast<std::size_t>(k) * planes.pitch;
      gate_weave::decode_half_planes(light, source_.texel(static_cast<std::size_t>(reach.first), y, slice),
                                     static_cast<std::size_t>(reach.read), row + reach.offset, planes.plane_size);
      for (int c = 0; c < 4; ++c) repeat_edges(row + c * planes.plane_size, reach);
    });
  }

  void draw_block(Span xs, Span ys, std::size_t z) const {
    Span columns, rows;
    reach(xs, ys, columns, rows);
    const std::int64_t span = columns.end - columns.begin;
    const std::int64_t height = rows.end - rows.begin;
    const auto count = static_cast<std::size_t>(xs.end - xs.begin);
    const gate_weave::Placement at{{a_[0], a_[1], a_[2], a_[3]},
                                   {b_[0], b_[1]},
                                   static_cast<float>(columns.begin),
                                   static_cast<float>(rows.begin),
                                   static_cast<float>(span - 3),
                                   static_cast<float>(height - 3),
                                   static_cast<std::int32_t>(span)};
    if (wide_) {
      draw_block_wide(xs, ys, z, columns, rows, at);
      return;
    }
    const auto block_texels = static_cast<std::size_t>(span * height);
    float4* block = scratch_texels(block_texels + count);
    float4* out = block + block_texels;
    fill(columns, rows, z, [&](std::int64_t k) { return block + k * span; }, [](std::int64_t) {});
    gate_weave::Taps taps;
    for (std::int64_t y = ys.begin; y < ys.end; ++y) {
      for (std::int64_t x = xs.begin; x < xs.end; x += 8) {
        gate_weave::taps_of(at, x, y, taps);
        const int run = static_cast<int>(std::min<std::int64_t>(8, xs.end - x));
        gate_weave::sample(block, static_cast<std::size_t>(4 * span), taps, run, out + (x - xs.begin));
      }
      write_row(out, xs, y, z);
    }
  }

  // draw_block in AVX-512: the block is held as one plane per channel (half floats are decoded
  // straight into them), and destination texels are summed sixteen at a time where their taps
  // share a window, straight into a destination of half floats.
  void draw_block_wide(Span xs, Span ys, std::size_t z, Span columns, Span rows, const gate_weave::Placement& at) const {
    const auto span = static_cast<std::size_t>(columns.end - columns.begin);
    const auto height = static_cast<std::size_t>(rows.end - rows.begin);
    const auto count = static_cast<std::size_t>(xs.end - xs.begin);
    const std::size_t pitch = (span + 15) / 16 * 16 + 32;
    const std::size_t plane_size = pitch * height;
    // The planes, a decoded row (with room to read sixteen texels past it) and the destination row.
    float4* scratch = scratch_texels(plane_size + span + 16 + count);
    float4* line = scratch + plane_size;
    float4* out = line + span + 16;
    const gate_weave::Planes planes{&scratch[0].x, pitch, plane_size};
    if (source_.format() == PixelFormat::rgba16_float) {
      fill_planes(columns, rows, z, planes);
    } else {
      fill(columns, rows, z, [line](std::int64_t) { return line; }, [&](std::int64_t k) {
        gate_weave::split_planes(line, span, 1, {planes.plane + static_cast<std::size_t>(k) * pitch, pitch, plane_size});
      });
    }
    const bool halves = destination_.format() == PixelFormat::rgba16_float;
    for (std::int64_t y = ys.begin; y < ys.end; ++y) {
      if (count < 16) {
        gate_weave::sample_planes(planes, at, xs.begin, y, static_cast<int>(count), out);
      } else if (halves) {
        std::byte* row = destination_.texel(static_cast<std::size_t>(xs.begin), static_cast<std::size_t>(y), z);
        gate_weave::sample_row_wide(planes, at, xs.begin, xs.end, y, out, row);
        continue;
      } else {
        gate_weave::sample_row_wide(planes, at, xs.begin, xs.end, y, out, nullptr);
      }
      write_row(out, xs, y, z);
    }
  }

  void write_row(float4* out, Span xs, std::int64_t y, std::size_t z) const {
    working_space::write_encoded(destination_, out, static_cast<std::size_t>(xs.end - xs.begin),
                                 static_cast<std::size_t>(xs.begin), static_cast<std::size_t>(y), z);
  }

  Texture source_;
  Texture destination_;
  RowCopy copy_;
  Grid grid_;
  std::size_t columns_;
  bool identity_;
  // The AVX-512 forms run: the processor has them.
  bool wide_ = fast::wide_vectors();
  float a_[4];
  float b_[2];
};

}  // namespace

constinit const FunctionEntry kernel_gate_weave = function_entry<GateWeave>(contract::name);

}  // namespace morvalen::shaders
