// The grain's clumped noise in its AVX-512 form against its AVX2 form: the same bits for every
// row, as planes of floats, as float4 texels and as RGBA16F texels, for clump sizes from none to
// beyond the largest (and NaN), correlations at and beyond their bounds, rows shorter than a
// vector and with every tail, asked in order, again, backwards and far apart. Skipped where the
// processor lacks AVX-512.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "shaders/kernels/grain/GrainNoise.h"
#include "shaders/runtime/FastMath.h"

namespace morvalen::shaders {
namespace {

using grain::ClumpedNoise;

// Rows of one width drawn in one register width, each with its own scratch.
struct Drawn {
  Drawn(const ClumpedNoise& noise, std::size_t width, detail::VectorWidth vectors)
      : scratch(noise.scratch_size(width)), rows(noise, width, scratch.data(), vectors) {}

  std::vector<float4> scratch;
  ClumpedNoise::Rows rows;
};

TEST(GrainNoiseWidths, EveryRowHasTheBitsOfTheNarrowForm) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Setting {
    float clump_size, correlation, seed;
  };
  const Setting settings[] = {
      {1.6f, 0.5f, 0.25f},  // the default grain
      {0.0f, 0.0f, 0.0f},   // no clumps: one tap
      {5.0f, 1.0f, 0.9f},   // mono
      {8.0f, 0.3f, -0.0f},  // the widest clumps
      {100.0f, -2.0f, std::bit_cast<float>(0xffffffffu)},
      {nan, nan, 1e-42f},
  };
  const std::size_t widths[] = {1, 5, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 257, 512, 513, 1100};
  // In order, the same row again, a step back, rows far apart, and back to the start.
  const std::size_t order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 11, 4, 3100, 3101, 40, 39, 0};
  for (const Setting& s : settings) {
    const ClumpedNoise noise(s.clump_size, s.correlation, s.seed);
    for (const std::size_t width : widths) {
      SCOPED_TRACE(testing::Message() << "clump " << s.clump_size << ", correlation " << s.correlation << ", width "
                                      << width);
      Drawn narrow(noise, width, detail::VectorWidth::narrow), wide(noise, width, detail::VectorWidth::wide);
      Drawn narrow_halves(noise, width, detail::VectorWidth::narrow);
      Drawn wide_halves(noise, width, detail::VectorWidth::wide);
      for (const std::size_t y : order) {
        const float* expected = narrow.rows.planes(y);
        ASSERT_EQ(0, std::memcmp(expected, wide.rows.planes(y), 3 * width * sizeof(float))) << "planes, row " << y;
        const float4* expected_texels = narrow.rows(y);
        ASSERT_EQ(0, std::memcmp(expected_texels, wide.rows(y), width * sizeof(float4))) << "texels, row " << y;
        // A byte past the row shows a store beyond its end.
        std::vector<std::byte> narrow_row(8 * width + 1, std::byte{0x5a}), wide_row(8 * width + 1, std::byte{0x5a});
        narrow_halves.rows.halves(y, narrow_row.data());
        wide_halves.rows.halves(y, wide_row.data());
        ASSERT_EQ(narrow_row, wide_row) << "halves, row " << y;
        ASSERT_EQ(wide_row.back(), std::byte{0x5a});
      }
      // Rows two at a time, in order and out of it, against the narrow form's rows one by one.
      Drawn narrow_pairs(noise, width, detail::VectorWidth::narrow),
          wide_pairs(noise, width, detail::VectorWidth::wide);
      for (const std::size_t y : {0, 2, 4, 5, 9, 3, 100, 102}) {
        std::vector<std::byte> narrow_rows(16 * width), wide_rows(16 * width + 1, std::byte{0x5a});
        narrow_pairs.rows.halves(y, narrow_rows.data());
        narrow_pairs.rows.halves(y + 1, narrow_rows.data() + 8 * width);
        wide_pairs.rows.halves(y, wide_rows.data(), wide_rows.data() + 8 * width);
        ASSERT_EQ(wide_rows.back(), std::byte{0x5a});
        wide_rows.pop_back();
        ASSERT_EQ(narrow_rows, wide_rows) << "two rows from " << y;
      }
    }
  }
}

TEST(GrainNoiseWidths, NoiseIsBoundedAndItsHalvesAreItsValuesRounded) {
  const ClumpedNoise noise(0.0f, 1.0f, 0.5f);  // unfiltered, mono: levels of up to ±√3
  for (const detail::VectorWidth vectors : {detail::VectorWidth::narrow, detail::VectorWidth::wide}) {
    if (vectors == detail::VectorWidth::wide && !fast::wide_vectors()) continue;
    constexpr std::size_t width = 37;
    Drawn planes(noise, width, vectors), halves(noise, width, vectors);
    std::vector<std::uint16_t> row(4 * width);
    halves.rows.halves(3, reinterpret_cast<std::byte*>(row.data()));
    const float* values = planes.rows.planes(3);
    for (std::size_t x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < 3; ++c) {
        const float value = values[c * width + x];
        ASSERT_LE(std::fabs(value), 1.7321f);
        EXPECT_EQ(row[4 * x + c], float_to_half(value)) << x << ", " << c;
      }
      EXPECT_EQ(values[x], values[width + x]) << "mono";
      EXPECT_EQ(row[4 * x + 3], 0u) << "alpha";
    }
  }
}

}  // namespace
}  // namespace morvalen::shaders
