/*
 * Tests that half floats round to nearest even at their edges, that each pixel format stores a
 * float4 in its own byte layout and reads it back, that sRGB decodes to linear light, and that the
 * row functions give the same bytes and texels as the one-texel functions. The helpers build the
 * bytes that one store writes and the bytes a test expects, and compare texels exactly.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "shaders/runtime/Half.h"
#include "shaders/runtime/Texel.h"

namespace morvalen::shaders {
namespace {

using shaders::PixelFormat;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The buffer takes the format's texel size, so comparing it with the expected bytes also checks
// that size.
std::vector<std::byte> stored(PixelFormat format, float4 value) {
  std::vector<std::byte> bytes(bytes_per_texel(format));
  store_texel(format, bytes.data(), value);
  return bytes;
}

// Copies the values in host byte order, so the expected bytes of 16- and 32-bit formats follow the
// host's endianness.
template <typename T>
std::vector<std::byte> bytes_of(std::initializer_list<T> values) {
  std::vector<std::byte> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// Exact equality, so no expected texel may hold NaN, since NaN never compares equal.
void expect_texel(float4 actual, float4 expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
  EXPECT_EQ(actual.w, expected.w);
}

TEST(Half, ConvertsWithRoundingToNearestEven) {
  EXPECT_EQ(float_to_half(1.0f), 0x3C00);
  EXPECT_EQ(float_to_half(-2.0f), 0xC000);
  EXPECT_EQ(float_to_half(65504.0f), 0x7BFF);
  // Halves step by 32 near 65504, so 65520 is the tie between 0x7BFF and 0x7C00, and the even
  // pattern is infinity.
  EXPECT_EQ(float_to_half(65520.0f), 0x7C00);  // rounds up to infinity
  EXPECT_EQ(float_to_half(0.1f), 0x2E66);
  // At 1 a half steps by 1/1024, so 1/2048 and 3/2048 are ties: the first between 0x3C00 and
  // 0x3C01, the second between 0x3C01 and 0x3C02.
  EXPECT_EQ(float_to_half(1.0f + 1.0f / 2048.0f), 0x3C00);  // halfway, to even
  EXPECT_EQ(float_to_half(1.0f + 3.0f / 2048.0f), 0x3C02);  // halfway, to even
  // 2^-24 is the smallest subnormal half and must survive both directions.
  EXPECT_EQ(float_to_half(std::ldexp(1.0f, -24)), 0x0001);  // smallest subnormal
  EXPECT_EQ(half_to_float(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(half_to_float(0x7BFF), 65504.0f);
  // Only NaN-ness is checked, since the payload bits are not fixed.
  EXPECT_TRUE(std::isnan(half_to_float(float_to_half(nan))));
}

// What each format stores for one value and reads back.
struct FormatCase {
  // The value given to store_texel.
  PixelFormat format;
  float4 written;
  // The bytes the store must write, and the bytes the load reads.
  std::vector<std::byte> bytes;
  // What loading those bytes must give, which is not always the value that was written.
  float4 read;
};

TEST(Texel, EachFormatStoresAndReadsItsOwnWay) {
  // Worked cases: 0.5 × 255 = 127.5 ties to 128; 0.2 × 255 = 51; 70000 is past the largest half
  // and becomes infinity; the uint formats take 2.5 to 2 and 1.5 to 2; 1e12 clamps to 4294967295,
  // which reads back as the nearest float, 4294967296.
  const std::array cases = {
      FormatCase{PixelFormat::rgba32_float,
                 {1.5f, -2.0f, 1e30f, 0.25f},
                 bytes_of<float>({1.5f, -2.0f, 1e30f, 0.25f}),
                 {1.5f, -2.0f, 1e30f, 0.25f}},
      FormatCase{PixelFormat::rgba16_float,
                 {1.0f, -2.0f, 70000.0f, 0.1f},
                 bytes_of<std::uint16_t>({0x3C00, 0xC000, 0x7C00, 0x2E66}),
                 {1.0f, -2.0f, inf, half_to_float(0x2E66)}},
      // Normalised 8 bits: clamped to [0, 1], ×255 rounded to nearest even; NaN writes 0.
      FormatCase{PixelFormat::rgba8_unorm,
                 {0.5f, -1.0f, 2.0f, nan},
                 bytes_of<std::uint8_t>({128, 0, 255, 0}),
                 {128.0f / 255.0f, 0.0f, 1.0f, 0.0f}},
      // BGRA keeps blue first in memory and reads back as RGBA.
      FormatCase{PixelFormat::bgra8_unorm,
                 {1.0f, 0.0f, 0.2f, 1.0f},
                 bytes_of<std::uint8_t>({51, 0, 255, 255}),
                 {1.0f, 0.0f, 51.0f / 255.0f, 1.0f}},
      // sRGB: linear 0.5 encodes to 188; alpha stays linear.
      FormatCase{PixelFormat::bgra8_unorm_srgb,
                 {0.5f, 0.0f, 1.0f, 0.5f},
                 bytes_of<std::uint8_t>({255, 0, 188, 128}),
                 {static_cast<float>(std::pow((188 / 255.0 + 0.055) / 1.055, 2.4)), 0.0f, 1.0f, 128.0f / 255.0f}},
      FormatCase{PixelFormat::rgba8_unorm_srgb,
                 {1.0f, 0.5f, 0.0f, 0.5f},
                 bytes_of<std::uint8_t>({255, 188, 0, 128}),
                 {1.0f, static_cast<float>(std::pow((188 / 255.0 + 0.055) / 1.055, 2.4)), 0.0f, 128.0f / 255.0f}},
      // Integer formats hold their values, clamped to their range and rounded.
      FormatCase{PixelFormat::rgba8_uint,
                 {3.0f, 300.0f, -5.0f, 2.5f},
                 bytes_of<std::uint8_t>({3, 255, 0, 2}),
                 {3.0f, 255.0f, 0.0f, 2.0f}},
      FormatCase{PixelFormat::rgba16_uint,
                 {65535.0f, 70000.0f, 1.5f, nan},
                 bytes_of<std::uint16_t>({65535, 65535, 2, 0}),
                 {65535.0f, 65535.0f, 2.0f, 0.0f}},
      FormatCase{PixelFormat::rgba32_uint,
                 {16777216.0f, 1e12f, 7.0f, -1.0f},
                 bytes_of<std::uint32_t>({16777216u, 4294967295u, 7u, 0u}),
                 {16777216.0f, 4294967296.0f, 7.0f, 0.0f}},
  };
  for (const FormatCase& c : cases) {
    // Names the failing format by its number.
    SCOPED_TRACE(static_cast<int>(c.format));
    EXPECT_EQ(stored(c.format, c.written), c.bytes);
    // Loads from the expected bytes, so a wrong store does not hide a wrong load.
    expect_texel(load_texel(c.format, c.bytes.data()), c.read);
  }
}

TEST(Texel, SrgbDecodesToLinearLight) {
  // 10 / 255 ≈ 0.0392 lies below the sRGB threshold 0.04045, so it takes the division by 12.92.
  const auto texel = bytes_of<std::uint8_t>({0, 10, 255, 255});  // B, G, R, A
  const float4 v = load_texel(PixelFormat::bgra8_unorm_srgb, texel.data());
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.y, static_cast<float>(10.0 / 255.0 / 12.92));  // the linear segment
  EXPECT_EQ(v.z, 0.0f);
}

// The vector paths of the row functions give exactly what the texel functions give.
TEST(Texel, RowsMatchTexelsInEveryFormat) {
  // A fixed seed keeps the values the same on every run.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-0.5f, 300.0f);
  constexpr std::size_t count = 13;  // odd, so that the two-texel paths have a remainder
  std::vector<float4> texels(count);
  // The scaled green and blue fall mostly within [0, 1] for the unorm formats, while red and alpha
  // reach past 255 and below 0 to meet the integer clamps.
  for (float4& t : texels) t = {value(random), value(random) / 300.0f, value(random) / 600.0f, value(random)};
  // NaN and both infinities test the clamps and NaN handling of the vector paths.
  texels[3] = {nan, -inf, inf, 0.5f};
  for (const PixelFormat format :
       {PixelFormat::rgba32_float, PixelFormat::rgba16_float, PixelFormat::rgba8_unorm, PixelFormat::bgra8_unorm,
        PixelFormat::rgba8_unorm_srgb, PixelFormat::bgra8_unorm_srgb, PixelFormat::rgba8_uint, PixelFormat::rgba16_uint,
        PixelFormat::rgba32_uint}) {
    SCOPED_TRACE(static_cast<int>(format));
    const std::size_t step = bytes_per_texel(format);
    std::vector<std::byte> by_row(count * step);
    std::vector<std::byte> by_texel(count * step);
    store_row(format, by_row.data(), texels.data(), count);
    for (std::size_t i = 0; i < count; ++i) store_texel(format, by_texel.data() + i * step, texels[i]);
    EXPECT_EQ(by_row, by_texel);

    std::vector<float4> read(count);
    load_row(format, by_row.data(), read.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
      const float4 expected = load_texel(format, by_row.data() + i * step);
      // memcmp compares NaN and negative zero by their bits, where == would fail on NaN.
      EXPECT_EQ(std::memcmp(&read[i], &expected, sizeof(float4)), 0) << "texel " << i;
    }
  }
}

}  // namespace
}  // namespace morvalen::shaders
