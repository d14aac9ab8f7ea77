#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "shaders/abi/filters/Convolve2Line.h"
#include "shaders/abi/filters/Pass.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Resampling.h"
#include "shaders/runtime/RowCopy.h"
#include "shaders/runtime/Sampler.h"
#include "shaders/runtime/Texel.h"

// The row paths that convert each input row once (a ring of converted rows, rows read whole)
// against the texel-by-texel forms they stand for, bit for bit, on random rows that hold NaN,
// infinities and signed zeros.
namespace morvalen::shaders {
namespace {

struct Size3 {
  std::uint32_t width, height, depth;
};

// A texture of any format in host memory, its texels drawn at random.
struct RandomTexture {
  RandomTexture(PixelFormat format, Size3 size, std::uint32_t seed)
      : bytes(bytes_per_texel(format) * size.width * size.height * size.depth),
        argument{bytes.data(),
                 static_cast<std::uint32_t>(format),
                 static_cast<std::uint32_t>(size.depth > 1 ? TextureType::type_3d : TextureType::type_2d),
                 usage::shader_read | usage::shader_write,
                 size.width,
                 size.height,
                 size.depth,
                 bytes_per_texel(format) * size.width,
                 bytes_per_texel(format) * size.width * size.height} {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 2.0f);
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             -0.0f,
                             0.0f,
                             70000.0f};
    const auto draw = [&] { return random() % 16 == 0 ? special[random() % std::size(special)] : value(random); };
    const std::size_t step = bytes_per_texel(format);
    for (std::size_t i = 0; i < bytes.size() / step; ++i) {
      store_texel(format, bytes.data() + i * step, float4{draw(), draw(), draw(), draw()});
    }
  }

  Texture view() const { return Texture(argument); }

  std::vector<std::byte> bytes;
  TextureArgument argument;
};

// Equal to the bit, but for the payload of NaNs: which of two NaN operands an addition passes on
// is the compiler's choice of operand order, not the function's.
bool same_bits(const float4* a, const float4* b, std::size_t count) {
  const auto* x = &a->x;
  const auto* y = &b->x;
  for (std::size_t i = 0; i < 4 * count; ++i) {
    if (std::isnan(x[i]) ? !std::isnan(y[i]) : std::memcmp(&x[i], &y[i], sizeof(float)) != 0) return false;
  }
  return true;
}

// A reader, which keeps converted input rows in a ring, makes every output row exactly as the
// stand-alone row does, whatever order the rows are asked in (down the frame, up it, jumping
// about, and across rows as the morphology window does).
TEST(RowPaths, ResampledReaderMatchesTheStandAloneRow) {
  struct Case {
    Size3 input;
    Size3 output;
  };
  const Case cases[] = {
      {{64, 48, 1}, {32, 24, 1}}, {{333, 211, 1}, {20, 13, 1}},   {{21, 13, 1}, {333, 211, 1}},
      {{37, 23, 1}, {37, 11, 1}}, {{40, 300, 1}, {17, 9, 1}},     {{9, 9, 3}, {13, 5, 6}},
      {{9, 9, 1}, {13, 5, 4}},    {{1, 40, 1}, {3, 7, 1}},        {{50, 1, 1}, {25, 3, 1}},
      {{5, 300, 1}, {7, 20, 1}},  {{960, 54, 1}, {1920, 108, 1}},
  };
  const ResampleFilter filters[] = {ResampleFilter::linear, ResampleFilter::cubic, ResampleFilter::box};
  for (const Case& c : cases) {
    for (const ResampleFilter filter : filters) {
      for (const PixelFormat format : {PixelFormat::rgba16_float, PixelFormat::rgba32_float}) {
        SCOPED_TRACE(testing::Message() << c.input.width << "x" << c.input.height << "x" << c.input.depth << " to "
                                        << c.output.width << "x" << c.output.height << "x" << c.output.depth
                                        << " filter " << static_cast<int>(filter) << " format "
                                        << static_cast<int>(format));
        const RandomTexture texture(format, c.input, c.input.width + c.output.height);
        const ResampledInput input(texture.view(), filter, c.output.width, c.output.height, c.output.depth);
        const std::size_t rows = std::size_t{c.output.height} * c.output.depth;
        std::vector<std::size_t> down(rows);
        std::iota(down.begin(), down.end(), 0);
        std::vector<std::size_t> up(down.rbegin(), down.rend());
        std::vector<std::size_t> shuffled = down;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        // A window of five rows sliding down, as a vertical morphology pass asks for them.
        std::vector<std::size_t> window;
        for (std::size_t r = 0; r < rows; ++r) {
          for (std::size_t k = r >= 2 ? r - 2 : 0; k <= std::min(rows - 1, r + 2); ++k) window.push_back(k);
        }
        std::vector<float4> scratch(input.reader_scratch_size());
        std::vector<float4> expected(c.output.width);
        std::vector<float4> got(c.output.width);
        for (const auto* order : {&down, &up, &shuffled, &window}) {
          ResampledInput::Reader reader(input, scratch.data());
          for (const std::size_t r : *order) {
            const std::size_t y = r % c.output.height;
            const std::size_t z = r / c.output.height;
            std::vector<float4> alone(input.scratch_size());
            input.row(y, z, expected.data(), alone.data());
            reader.row(y, z, got.data());
            ASSERT_TRUE(same_bits(expected.data(), got.data(), got.size())) << "row " << y << " slice " << z;
          }
        }
      }
    }
  }
}

// The taps of output texel i along an axis, an identity axis giving the single tap (i, 1).
struct AxisTap {
  std::uint32_t index;
  float weight;
};

std::vector<AxisTap> taps_of(const AxisTaps& axis, std::size_t i) {
  if (axis.identity()) return {{static_cast<std::uint32_t>(i), 1.0f}};
  std::vector<AxisTap> taps;
  for (std::uint32_t k = axis.first(i); k < axis.first(i + 1); ++k) taps.push_back({axis.index(k), axis.weight(k)});
  return taps;
}

// Output texel (x, y, z) tap by tap: the input's column summed along y and z (each product
// weighted by w_z · w_y, added from +0 in slice-then-row order; a lone tap of weight 1 read as
// it is), then those columns summed along x from +0 in tap order.
float4 tap_by_tap(const Texture& input, const AxisTaps& along_x, const AxisTaps& along_y, const AxisTaps& along_z,
                  std::size_t x, std::size_t y, std::size_t z) {
  const std::vector<AxisTap> rows = taps_of(along_y, y);
  const std::vector<AxisTap> slices = taps_of(along_z, z);
  const auto column = [&](std::uint32_t c) {
    if (rows.size() * slices.size() == 1 && rows[0].weight == 1.0f && slices[0].weight == 1.0f) {
      return input.read(c, rows[0].index, slices[0].index);
    }
    float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
    for (const AxisTap& slice : slices) {
      for (const AxisTap& row : rows) sum += input.read(c, row.index, slice.index) * (slice.weight * row.weight);
    }
    return sum;
  };
  if (along_x.identity()) return column(static_cast<std::uint32_t>(x));
  float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
  for (const AxisTap& tap : taps_of(along_x, x)) sum += column(tap.index) * tap.weight;
  return sum;
}

// Resampled rows, made by a reader down the frame (rows of float and half texels summed where
// they lie, a strip of columns at a time, the next rows fetched ahead) and alone, against the
// tap-by-tap sum: rows wider than a strip, reductions and enlargements, odd widths, volumes,
// axes of equal size, and tap counts beyond what is summed in one go.
TEST(RowPaths, ResampledRowsAreTheTapByTapSums) {
  struct Case {
    Size3 input;
    Size3 output;
  };
  const Case cases[] = {
      {{600, 40, 1}, {300, 20, 1}}, {{384, 16, 1}, {1000, 7, 1}}, {{999, 9, 1}, {257, 5, 1}},
      {{300, 12, 1}, {300, 5, 1}},  {{300, 12, 1}, {129, 12, 1}}, {{40, 9, 5}, {131, 4, 3}},
      {{17, 260, 1}, {130, 2, 1}},  {{5, 3, 1}, {300, 1, 1}},
  };
  const PixelFormat formats[] = {PixelFormat::rgba16_float, PixelFormat::rgba32_float, PixelFormat::rgba8_unorm};
  for (const Case& c : cases) {
    for (const ResampleFilter filter : {ResampleFilter::linear, ResampleFilter::cubic, ResampleFilter::box}) {
      for (const PixelFormat format : formats) {
        SCOPED_TRACE(testing::Message() << c.input.width << "x" << c.input.height << "x" << c.input.depth << " to "
                                        << c.output.width << "x" << c.output.height << "x" << c.output.depth
                                        << " filter " << static_cast<int>(filter) << " format "
                                        << static_cast<int>(format));
        const RandomTexture texture(format, c.input, c.output.width + c.input.height);
        const Texture view = texture.view();
        const ResampledInput input(view, filter, c.output.width, c.output.height, c.output.depth);
        const AxisTaps along_x(filter, c.input.width, c.output.width);
        const AxisTaps along_y(filter, c.input.height, c.output.height);
        const AxisTaps along_z(filter, c.input.depth, c.output.depth);
        std::vector<float4> scratch(input.reader_scratch_size());
        std::vector<float4> alone_scratch(input.scratch_size());
        std::vector<float4> by_reader(c.output.width);
        std::vector<float4> alone(c.output.width);
        ResampledInput::Reader reader(input, scratch.data());
        for (std::size_t z = 0; z < c.output.depth; ++z) {
          for (std::size_t y = 0; y < c.output.height; ++y) {
            reader.row(y, z, by_reader.data());
            input.row(y, z, alone.data(), alone_scratch.data());
            for (std::size_t x = 0; x < c.output.width; ++x) {
              const float4 expected = tap_by_tap(view, along_x, along_y, along_z, x, y, z);
              ASSERT_TRUE(same_bits(&expected, &by_reader[x], 1)) << "reader, texel " << x << ", " << y << ", " << z;
              ASSERT_TRUE(same_bits(&expected, &alone[x], 1)) << "alone, texel " << x << ", " << y << ", " << z;
            }
          }
        }
      }
    }
  }
}

// A line of `size` texels whose components run through NaN, infinities, signed zeros,
// denormals, huge values and ordinary ones, in an order that shifts from texel to texel.
std::vector<float4> awkward_line(std::size_t size) {
  const float awkward[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           0.0f,
                           -0.0f,
                           std::numeric_limits<float>::denorm_min(),
                           -1.0e-40f,
                           std::numeric_limits<float>::max(),
                           -3.0e38f,
                           1.0f,
                           0.3f};
  const std::size_t count = std::size(awkward);
  std::vector<float4> line(size);
  for (std::size_t i = 0; i < size; ++i) {
    line[i] = {awkward[i % count], awkward[(3 * i + 1) % count], awkward[(5 * i + 2) % count],
               awkward[(7 * i + 4) % count]};
  }
  return line;
}

// The vectorised sum along a line (two or four output texels per register, in each width the
// processor runs) against its scalar reference, for reductions, enlargements, odd sizes (a lone
// texel at the tail), tap counts that change from one texel to the next (as a reduction by a
// factor that is not whole makes them alternate), and pieces of the line that start and end
// anywhere; on random lines and on lines dense with NaN, infinities, zeros and denormals, where a
// missing tap that went in as a product of weight 0 would show.
TEST(RowPaths, VectorSumAlongALineMatchesTheScalarOne) {
  const struct {
    std::uint32_t input, output;
  } sizes[] = {{3840, 1920}, {1920, 120}, {120, 1920}, {333, 21},  {21, 333}, {7, 5},
               {5, 7},       {2, 1},      {1, 9},      {5511, 1920}, {1001, 347}, {50, 17}};
  for (const auto& size : sizes) {
    for (const ResampleFilter filter : {ResampleFilter::linear, ResampleFilter::cubic, ResampleFilter::box}) {
      const AxisTaps taps(filter, size.input, size.output);
      const RandomTexture random_line(PixelFormat::rgba32_float, {size.input, 1, 1}, size.output);
      const std::vector<float4> awkward = awkward_line(size.input);
      for (const float4* texels : {reinterpret_cast<const float4*>(random_line.bytes.data()), awkward.data()}) {
        SCOPED_TRACE(testing::Message() << size.input << " to " << size.output << " filter "
                                        << static_cast<int>(filter) << (texels == awkward.data() ? " awkward" : ""));
        std::vector<float4> got(size.output);
        taps.sum(texels, got.data());
        for (std::size_t i = 0; i < size.output; ++i) {
          const float4 expected = taps.sum_one(texels, i);
          ASSERT_TRUE(same_bits(&expected, &got[i], 1)) << "texel " << i;
        }
        std::vector<detail::VectorWidth> widths{detail::VectorWidth::narrow};
        if (fast::wide_vectors()) widths.push_back(detail::VectorWidth::wide);
        const std::size_t begins[] = {0, 1, 3, size.output / 2};
        for (const detail::VectorWidth width : widths) {
          for (const std::size_t begin : begins) {
            for (const std::size_t end : {std::size_t{size.output}, std::min<std::size_t>(size.output, begin + 21)}) {
              if (begin >= end) continue;
              const float4 untouched{-7.0f, -7.0f, -7.0f, -7.0f};
              std::fill(got.begin(), got.end(), untouched);
              taps.sum_as(width, texels, got.data(), begin, end);
              for (std::size_t i = 0; i < size.output; ++i) {
                const float4 expected = i >= begin && i < end ? taps.sum_one(texels, i) : untouched;
                ASSERT_TRUE(same_bits(&expected, &got[i], 1)) << "texel " << i << " of [" << begin << ", " << end
                                                              << "), wide " << (width == detail::VectorWidth::wide);
              }
            }
          }
        }
      }
    }
  }
}

// The blocks of sixteen output texels that the line sums take in one piece, found in one scan
// from the right, against their definitions checked texel by texel: halving blocks (the same
// consecutive taps and weights, each two inputs on) and blocks of consecutive taps whose counts
// differ by one at most; for whole and uneven reductions, enlargements, and lines shorter than a
// block.
TEST(RowPaths, AxisBlocksMatchTheirDefinitions) {
  const struct {
    std::uint32_t input, output;
  } sizes[] = {{3840, 1920}, {5511, 1920}, {1001, 347}, {2160, 1080}, {1920, 1280}, {120, 1920},
               {64, 17},     {40, 15},     {33, 16},    {7, 5},       {1, 40}};
  for (const auto& size : sizes) {
    for (const ResampleFilter filter : {ResampleFilter::linear, ResampleFilter::cubic, ResampleFilter::box}) {
      SCOPED_TRACE(testing::Message() << size.input << " to " << size.output << " filter "
                                      << static_cast<int>(filter));
      const AxisTaps axis(filter, size.input, size.output);
      const auto count = [&](std::size_t o) { return axis.first(o + 1) - axis.first(o); };
      const auto consecutive = [&](std::size_t o) {
        return count(o) != 0 && axis.index(axis.first(o + 1) - 1) - axis.index(axis.first(o)) == count(o) - 1;
      };
      const auto follows = [&](std::size_t o) {
        return consecutive(o) && count(o + 1) == count(o) &&
               axis.index(axis.first(o + 1)) == axis.index(axis.first(o)) + 2 &&
               std::equal(axis.weights() + axis.first(o), axis.weights() + axis.first(o + 1),
                          axis.weights() + axis.first(o + 1));
      };
      std::size_t halving = 0;
      std::size_t uneven = 0;
      for (std::size_t o = 0; o < size.output; ++o) {
        bool halves = consecutive(o) && o + 16 <= size.output;
        bool consecutive_block = o + 16 <= size.output;
        std::uint32_t fewest = count(o);
        std::uint32_t most = count(o);
        for (std::size_t m = o; m < std::min<std::size_t>(o + 16, size.output); ++m) {
          if (m + 1 < o + 16) halves = halves && m + 1 < size.output && follows(m);
          consecutive_block = consecutive_block && consecutive(m);
          fewest = std::min(fewest, count(m));
          most = std::max(most, count(m));
        }
        consecutive_block = consecutive_block && most - fewest <= 1;
        ASSERT_EQ(axis.halving_block(o), halves) << "texel " << o;
        ASSERT_EQ(axis.consecutive_block(o), consecutive_block) << "texel " << o;
        halving += halves;
        uneven += consecutive_block && most != fewest;
      }
      if (filter == ResampleFilter::box && size.input == 2 * size.output) {
        EXPECT_GT(halving, 0u);
      }
      if (size.input == 5511) {
        EXPECT_GT(uneven, 0u);
      }
    }
  }
}

// Of other sizes, a row of the pass copy is each texel's linear sample() at its centre, to the
// bit: the 2:1 reduction of the fast blur, odd sizes, enlargement, volumes and 8-bit sources.
// (Texels go two at a time where both sample neighbouring texels, one by one at the clamped
// edges and at the end of an odd row.)
TEST(RowPaths, PassCopyOfAnotherSizeMatchesTheLinearSample) {
  struct Case {
    PixelFormat format;
    Size3 source;
    Size3 destination;
  };
  const Case cases[] = {
      {PixelFormat::rgba16_float, {64, 48, 1}, {32, 24, 1}},
      {PixelFormat::rgba16_float, {1921, 1081, 1}, {960, 540, 1}},
      {PixelFormat::rgba32_float, {37, 23, 1}, {18, 11, 1}},
      {PixelFormat::rgba16_float, {45, 9, 1}, {15, 4, 1}},  // an odd row: its last texel alone
      {PixelFormat::rgba32_float, {20, 7, 1}, {300, 5, 1}},
      {PixelFormat::rgba16_float, {8, 8, 8}, {4, 4, 4}},
      {PixelFormat::rgba8_unorm, {33, 1, 1}, {16, 1, 1}},
      {PixelFormat::bgra8_unorm_srgb, {1, 9, 1}, {5, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source.width << "x" << c.source.height << "x" << c.source.depth << " to "
                                    << c.destination.width << "x" << c.destination.height << "x"
                                    << c.destination.depth);
    const RandomTexture source(c.format, c.source, c.source.width);
    RandomTexture destination(PixelFormat::rgba32_float, c.destination, 1);
    const Texture to = destination.view();
    const RowCopy copy(source.view(), to, to.width());
    for (std::uint32_t z = 0; z < to.depth(); ++z) {
      for (std::uint32_t y = 0; y < to.height(); ++y) {
        copy(y, z);
        for (std::uint32_t x = 0; x < to.width(); ++x) {
          const float3 at{(static_cast<float>(x) + 0.5f) / static_cast<float>(to.width()),
                          (static_cast<float>(y) + 0.5f) / static_cast<float>(to.height()),
                          (static_cast<float>(z) + 0.5f) / static_cast<float>(to.depth())};
          const float4 expected = sample(source.view(), Filter::linear, at);
          const float4 got = to.read(x, y, z);
          ASSERT_TRUE(same_bits(&expected, &got, 1)) << "texel " << x << ", " << y << ", " << z;
        }
      }
    }
  }
}

// The fast blur's pass down the columns (a ring of converted rows down each strip of columns,
// the frame split in row ranges over the pool) is its pass along the rows of the transposed
// frame, transposed back, to the bit.
TEST(RowPaths, ColumnPassIsTheRowPassOfTheTransposedFrame) {
  namespace contract = abi::convolve2_line;
  const FunctionEntry* convolve = find_function(builtin_function_table(), contract::name);
  ASSERT_NE(convolve, nullptr);
  const std::vector<float> weights{0.3f, 0.25f, 0.125f, 0.0625f, 0.01f};
  const std::vector<float> offsets{0.0f, 1.6f, 3.25f, 5.5f, 7.9f};
  const auto run = [&](const RandomTexture& input, RandomTexture& output, float2 direction) {
    ArgumentTable table{};
    table.textures[contract::input] = input.argument;
    table.textures[contract::output] = output.argument;
    const std::int32_t count = static_cast<std::int32_t>(weights.size());
    table.buffers[contract::weights] = {reinterpret_cast<std::byte*>(const_cast<float*>(weights.data())),
                                        weights.size() * sizeof(float)};
    table.buffers[contract::offsets] = {reinterpret_cast<std::byte*>(const_cast<float*>(offsets.data())),
                                        offsets.size() * sizeof(float)};
    table.buffers[contract::count] = {reinterpret_cast<std::byte*>(const_cast<std::int32_t*>(&count)), sizeof(count)};
    table.buffers[contract::direction] = {reinterpret_cast<std::byte*>(&direction), sizeof(direction)};
    convolve->run(table, Grid{output.argument.width, output.argument.height, 1});
  };
  for (const PixelFormat format : {PixelFormat::rgba16_float, PixelFormat::rgba32_float}) {
    for (const Size3 size : {Size3{300, 517, 1}, Size3{7, 40, 1}, Size3{129, 3, 1}}) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " format " << static_cast<int>(format));
      const RandomTexture frame(format, size, size.height);
      RandomTexture transposed(format, {size.height, size.width, 1}, 0);
      const std::size_t step = bytes_per_texel(format);
      for (std::size_t y = 0; y < size.height; ++y) {
        for (std::size_t x = 0; x < size.width; ++x) {
          std::memcpy(transposed.view().texel(y, x), frame.view().texel(x, y), step);
        }
      }
      RandomTexture down(PixelFormat::rgba32_float, size, 0);
      RandomTexture along(PixelFormat::rgba32_float, {size.height, size.width, 1}, 0);
      run(frame, down, float2{0.0f, 1.0f});
      run(transposed, along, float2{1.0f, 0.0f});
      for (std::size_t y = 0; y < size.height; ++y) {
        for (std::size_t x = 0; x < size.width; ++x) {
          const float4 a = down.view().read(x, y);
          const float4 b = along.view().read(y, x);
          ASSERT_TRUE(same_bits(&a, &b, 1)) << "texel " << x << ", " << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvalen::shaders
