// The AVX-512 forms of the hot loops against their AVX2 forms: the same bits for the same
// inputs, including the runs shorter than a vector. Skipped where the processor lacks AVX-512.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "TextureFixture.h"
#include "shaders/abi/Formats.h"
#include "shaders/color/StockFinish.h"
#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/kernels/gate_weave/GateWeaveTaps.h"
#include "shaders/kernels/overlay/FalseColorPalette.h"
#include "shaders/runtime/FastLog1p.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Half.h"
#include "shaders/runtime/Lanes.h"
#include "shaders/runtime/RowSums.h"
#include "shaders/runtime/Sampler.h"
#include "shaders/runtime/Texel.h"
#include "shaders/runtime/Texture.h"
#include "shaders/runtime/WeightedSum.h"

namespace morvalen::shaders {
namespace {

// A spread of light: both signs, zeros of both signs, tiny, huge and ordinary values.
float spread_value(std::uint32_t i) {
  const std::uint32_t h = i * 2654435761u ^ (i >> 5);
  switch (h % 11) {
    case 0:
      return 0.0f;
    case 1:
      return -0.0f;
    case 2:
      return 1.0f;
    case 3:
      return std::ldexp(static_cast<float>(h % 1000) + 1.0f, -140);
    case 4:
      return 1e30f * static_cast<float>(h % 7);
    case 5:
      return std::numeric_limits<float>::quiet_NaN();
    default:
      return (static_cast<float>(h % 100003) / 100003.0f - 0.1f) * 3.0f;
  }
}

std::vector<float4> spread_texels(std::size_t count, std::uint32_t salt) {
  return test::texels_from(count, salt, spread_value);
}

// One row of `width` texels in `format`, over `bytes`.
Texture one_row_texture(std::vector<std::byte>& bytes, PixelFormat format, std::uint32_t width) {
  const std::size_t row = width * bytes_per_texel(format);
  bytes.assign(row, std::byte{0x5a});
  return Texture(TextureArgument{bytes.data(), static_cast<std::uint32_t>(format),
                                 static_cast<std::uint32_t>(TextureType::type_2d),
                                 usage::shader_read | usage::shader_write, width, 1, 1, row, row});
}

TEST(WideVectors, EncodedRowsAreWrittenBitForBitAsTheNarrowFormWritesThem) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  constexpr std::uint32_t width = 23;
  for (const PixelFormat format : {PixelFormat::rgba16_float, PixelFormat::rgba32_float}) {
    // Every run length up to two wide vectors and past, at every start within the row.
    for (std::size_t count = 1; count <= 11; ++count) {
      for (std::size_t x = 0; x + count <= width; x += 3) {
        const std::vector<float4> light = spread_texels(count, static_cast<std::uint32_t>(97 * count + x));
        std::vector<std::byte> narrow_bytes, wide_bytes;
        const Texture narrow = one_row_texture(narrow_bytes, format, width);
        const Texture wide = one_row_texture(wide_bytes, format, width);
        std::vector<float4> narrow_texels = light, wide_texels = light;
        working_space::detail::write_encoded_narrow(narrow, narrow_texels.data(), count, x, 0, 0);
        working_space::detail::write_encoded_wide(wide, wide_texels.data(), count, x, 0, 0);
        ASSERT_EQ(narrow_bytes, wide_bytes) << "format " << static_cast<int>(format) << ", " << count << " at " << x;
      }
    }
  }
}

TEST(WideVectors, RowsDecodeAndEncodeInPlaceBitForBitAsTheNarrowFormDoes) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  for (std::size_t count = 1; count <= 11; ++count) {
    const std::vector<float4> values = spread_texels(count, static_cast<std::uint32_t>(31 * count));
    for (const bool decode : {true, false}) {
      // In place, and from one row into another (alpha copied).
      std::vector<float4> narrow = values, wide = values, wide_copy(count);
      if (decode) {
        working_space::detail::raise(&values[0].x, &narrow[0].x, count,
                                     [](__m256 v) { return working_space::decode_fast(v); });
      } else {
        working_space::detail::raise(&values[0].x, &narrow[0].x, count,
                                     [](__m256 v) { return working_space::encode(v); });
      }
      working_space::detail::raise_wide(&wide[0].x, &wide[0].x, count, decode);
      working_space::detail::raise_wide(&values[0].x, &wide_copy[0].x, count, decode);
      ASSERT_EQ(0, std::memcmp(narrow.data(), wide_copy.data(), count * sizeof(float4)))
          << (decode ? "decode, " : "encode, ") << count;
      ASSERT_EQ(0, std::memcmp(narrow.data(), wide.data(), count * sizeof(float4)))
          << (decode ? "decode, " : "encode, ") << count;
    }
  }
}

// A row of `count` texels of half floats: every kind of half (zeros, subnormals, ordinary values of
// both signs, the largest, infinities and NaN) at scattered places.
std::vector<std::byte> half_row(std::size_t count, std::uint32_t salt) {
  std::vector<std::byte> row(8 * count);
  for (std::size_t i = 0; i < 4 * count; ++i) {
    const auto k = static_cast<std::uint32_t>(i) + salt;
    std::uint16_t h = static_cast<std::uint16_t>((k * 2654435761u) >> 16);
    if (k % 13 == 0) h = 0x7c00;  // infinity
    if (k % 17 == 0) h = 0x3c00;  // 1
    std::memcpy(row.data() + 2 * i, &h, sizeof(h));
  }
  return row;
}

// Half rows read into float4 texels and float4 texels written as half rows, both widths bit for
// bit: every kind of half (from bit patterns: NaN, infinities, subnormals), floats that round to
// a half's edges (the largest half, past it to infinity, ties at the smallest subnormal, float
// subnormals to zero), for every run length about the vector steps, with guards after the run
// that neither form may write.
TEST(WideVectors, HalfRowsLoadAndStoreBitForBitAsTheNarrowFormDoes) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  using detail::VectorWidth;
  constexpr std::size_t guard = 5;
  const float edges[] = {65504.0f, 65519.0f, 65520.0f, -65536.0f, 0x1p-24f, 0x1p-25f, 0x1.8p-24f, 0x1p-26f,
                         -0x1.8p-25f, 1e-40f, -0.0f, 6.1035156e-5f, 1.00048828125f, 1.000244140625f};
  for (const std::size_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 37}) {
    SCOPED_TRACE(testing::Message() << count << " texels");
    const std::vector<std::byte> halves = half_row(count + guard, static_cast<std::uint32_t>(7 * count + 1));
    std::vector<float4> loaded[2];
    for (const VectorWidth width : {VectorWidth::narrow, VectorWidth::wide}) {
      auto& row = loaded[width == VectorWidth::wide];
      row.assign(count + guard, float4{-7.0f, -7.0f, -7.0f, -7.0f});
      detail::load_half_row_as(width, halves.data(), row.data(), count);
    }
    ASSERT_EQ(std::memcmp(loaded[0].data(), loaded[1].data(), (count + guard) * sizeof(float4)), 0) << "load";
    ASSERT_EQ(loaded[1][count].x, -7.0f) << "load past the run";

    std::vector<float4> texels = spread_texels(count, static_cast<std::uint32_t>(5 * count + 3));
    for (std::size_t i = 0; i < count; ++i) {
      (&texels[i].x)[i % 4] = edges[i % std::size(edges)];
    }
    std::vector<std::byte> stored[2];
    for (const VectorWidth width : {VectorWidth::narrow, VectorWidth::wide}) {
      auto& row = stored[width == VectorWidth::wide];
      row.assign(8 * (count + guard), std::byte{0x5a});
      detail::store_half_row_as(width, row.data(), texels.data(), count);
    }
    ASSERT_EQ(stored[0], stored[1]) << "store";
    ASSERT_EQ(stored[1][8 * count], std::byte{0x5a}) << "store past the run";
  }
}

// A block of 48 × 14 source texels of light for the weave (no NaN: the block holds decoded
// light), interleaved and as channel planes.
struct WeaveBlock {
  static constexpr int span = 48, rows = 14;
  static constexpr std::size_t pitch = 96, plane_size = pitch * rows;
  std::vector<float4> texels = spread_texels(span * rows + 16, 11);
  std::vector<float> plane_floats = std::vector<float>(4 * plane_size, -7.0f);
  gate_weave::Planes planes{nullptr, pitch, plane_size};

  WeaveBlock() {
    for (float4& t : texels) {
      for (float* c : {&t.x, &t.y, &t.z, &t.w}) {
        if (std::isnan(*c)) *c = 0.25f;
      }
    }
    planes.plane = plane_floats.data();
    gate_weave::split_planes(texels.data(), span, rows, planes);
  }
};

// Runs that turn a little (rows of first taps cross within a run), turn the other way round (the
// run's first texel holds its last taps), reach past the block (positions held to it), and runs
// that do not fit one window: zoomed out twice (eight still fit), or turned too far.
struct WeaveCase {
  const char* name;
  float scale, angle, x0, y0;
  bool fits, eight_fit;

  gate_weave::Placement placement() const {
    return {{scale * std::cos(angle), scale * std::sin(angle), -scale * std::sin(angle), scale * std::cos(angle)},
            {x0, y0},
            0.0f,
            0.0f,
            static_cast<float>(WeaveBlock::span - 3),
            static_cast<float>(WeaveBlock::rows - 3),
            WeaveBlock::span};
  }
};

constexpr WeaveCase weave_cases[] = {{"projector", 0.95f, 0.005f, 3.3f, 4.6f, true, true},
                                     {"crossing rows", 1.0f, 0.05f, 2.7f, 3.2f, true, true},
                                     {"upside down", 0.9f, 3.13f, 40.2f, 9.4f, true, true},
                                     {"beyond the block", 1.0f, -0.02f, -6.0f, -3.0f, true, true},
                                     {"zoomed out", 2.0f, 0.0f, 1.5f, 2.5f, false, true},
                                     {"turned far", 1.0f, 0.5f, 2.5f, 10.0f, false, false}};

TEST(WideVectors, TheWeaveFromChannelPlanesGivesWhatTheNarrowFormGives) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  const WeaveBlock block;
  const std::vector<float4>& texels = block.texels;
  const gate_weave::Planes& planes = block.planes;
  ASSERT_EQ(block.plane_floats[2 * block.plane_size + 5 * block.pitch + 17], texels[5 * block.span + 17].z);
  for (const WeaveCase& c : weave_cases) {
    const gate_weave::Placement at = c.placement();
    for (std::int64_t y = 0; y < 8; ++y) {
      std::vector<float4> wide(16, float4{7.0f, 7.0f, 7.0f, 7.0f}), narrow(16), one_by_one(16);
      gate_weave::Taps taps;
      for (std::int64_t x = 0; x < 16; x += 8) {
        gate_weave::taps_of(at, x, y, taps);
        gate_weave::sample(texels.data(), 4 * block.span, taps, 8, narrow.data() + x);
      }
      // The texel-by-texel form from the planes, for any run length.
      gate_weave::sample_planes(planes, at, 0, y, 16, one_by_one.data());
      ASSERT_EQ(0, std::memcmp(narrow.data(), one_by_one.data(), narrow.size() * sizeof(float4)))
          << c.name << ", row " << y;
      // Runs of eight: the first eight texels, nothing past them.
      std::vector<float4> eight(16, float4{7.0f, 7.0f, 7.0f, 7.0f});
      ASSERT_EQ(c.eight_fit, gate_weave::sample_run_wide(planes, at, 8, y, eight.data(), 8)) << c.name;
      if (c.eight_fit) {
        ASSERT_EQ(0, std::memcmp(narrow.data() + 8, eight.data(), 8 * sizeof(float4))) << c.name << ", row " << y;
        ASSERT_EQ(eight[8].x, 7.0f) << c.name;
      }
      ASSERT_EQ(c.fits, gate_weave::sample_run_wide(planes, at, 0, y, wide.data())) << c.name << ", row " << y;
      if (!c.fits) {
        ASSERT_EQ(wide[0].x, 7.0f) << c.name << ": nothing written";
        continue;
      }
      ASSERT_EQ(0, std::memcmp(narrow.data(), wide.data(), narrow.size() * sizeof(float4))) << c.name << ", row " << y;
    }
  }
}

// Whole rows of the weave, in runs of sixteen ending on the row's end, two runs of eight or texel
// by texel: as light, each texel what the narrow form gives it; written straight as half floats,
// the bytes that encoding the light row writes, nothing before or past the row.
TEST(WideVectors, TheWeaveRowsGiveTheNarrowLightAndItsEncodedHalves) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  const WeaveBlock block;
  constexpr std::uint32_t width = 48;
  struct Row {
    std::int64_t x0, x1;
  };
  for (const WeaveCase& c : weave_cases) {
    const gate_weave::Placement at = c.placement();
    for (const Row r : {Row{0, 16}, Row{3, 40}, Row{5, 44}}) {
      const auto count = static_cast<std::size_t>(r.x1 - r.x0);
      for (std::int64_t y = 0; y < 8; ++y) {
        std::vector<float4> narrow(count);
        gate_weave::Taps taps;
        for (std::int64_t x = r.x0; x < r.x1; x += 8) {
          gate_weave::taps_of(at, x, y, taps);
          const int run = static_cast<int>(std::min<std::int64_t>(8, r.x1 - x));
          gate_weave::sample(block.texels.data(), 4 * block.span, taps, run, narrow.data() + (x - r.x0));
        }
        std::vector<float4> light(count), scratch(count);
        gate_weave::sample_row_wide(block.planes, at, r.x0, r.x1, y, light.data(), nullptr);
        ASSERT_EQ(0, std::memcmp(narrow.data(), light.data(), count * sizeof(float4))) << c.name << ", row " << y;

        std::vector<std::byte> encoded_bytes, halves_bytes;
        const Texture encoded = one_row_texture(encoded_bytes, PixelFormat::rgba16_float, width);
        const Texture halves = one_row_texture(halves_bytes, PixelFormat::rgba16_float, width);
        working_space::detail::write_encoded_wide(encoded, light.data(), count, static_cast<std::size_t>(r.x0), 0, 0);
        gate_weave::sample_row_wide(block.planes, at, r.x0, r.x1, y, scratch.data(),
                                    halves.texel(static_cast<std::size_t>(r.x0)));
        ASSERT_EQ(encoded_bytes, halves_bytes) << c.name << ", row " << y << ", from " << r.x0;
      }
    }
  }
}

// Rows of half floats decoded straight into planes: the light of working_space::read_light, for
// every kind of half and counts around the sixteen-texel step, nothing written past the count.
TEST(WideVectors, TheWeaveDecodesHalfRowsIntoPlanesAsRowsOfLightAreRead) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  const float* light = working_space::detail::half_light().data();
  for (const std::uint32_t count : {1u, 2u, 7u, 15u, 16u, 17u, 33u, 130u}) {
    std::vector<std::byte> row = half_row(count, 3 * count);
    const Texture texture(TextureArgument{row.data(), static_cast<std::uint32_t>(PixelFormat::rgba16_float),
                                          static_cast<std::uint32_t>(TextureType::type_2d), usage::shader_read, count,
                                          1, 1, 8 * count, 8 * count});
    std::vector<float4> expected(count);
    working_space::read_light(texture, expected.data(), count, 0, 0, 0);
    const std::size_t plane_size = count + 20;
    std::vector<float> planes(4 * plane_size, -7.0f);
    gate_weave::decode_half_planes(light, row.data(), count, planes.data(), plane_size);
    for (std::size_t c = 0; c < 4; ++c) {
      for (std::size_t m = 0; m < plane_size; ++m) {
        const float got = planes[c * plane_size + m];
        const float want = m < count ? (&expected[m].x)[c] : -7.0f;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(want), std::bit_cast<std::uint32_t>(got))
            << count << " texels, channel " << c << ", column " << m;
      }
    }
  }
}

// Every combination of components that reach the lattice awkwardly: NaN and infinities, below 0
// and past 1, zeros of both signs, nodes (0.25 and 0.5 in a lattice of five), three fractions of
// one cell in every order (all six tetrahedra, and ties where two components are equal). Alpha
// runs through ordinary values and NaN.
std::vector<float4> awkward_colours() {
  constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
  constexpr float infinity = std::numeric_limits<float>::infinity();
  const float values[] = {not_a_number, -infinity, -0.3f, -0.0f, 0.0f, 0.25f, 0.3f, 0.35f, 0.45f, 0.5f, 1.0f, 1.7f,
                          infinity};
  std::vector<float4> colours;
  for (const float r : values) {
    for (const float g : values) {
      for (const float b : values) {
        const auto i = static_cast<float>(colours.size());
        colours.push_back({r, g, b, colours.size() % 7 == 3 ? not_a_number : i});
      }
    }
  }
  return colours;
}

// The AVX-512 row look-up against the AVX2 one, bit for bit over whole rows, for one LUT (in
// place and into another row) and two LUTs of one shape (apart, or the first in place), of half
// and float nodes, a lattice of one node to many, and rows that end in runs shorter than sixteen
// and eight.
TEST(WideVectors, TheLut3dRowLookUpGivesTheBitsOfTheNarrowForm) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  using detail::VectorWidth;
  const std::vector<float4> colours = awkward_colours();
  for (const PixelFormat format : {PixelFormat::rgba16_float, PixelFormat::rgba32_float}) {
    for (const std::uint32_t n : {1u, 2u, 5u, 33u}) {
      std::vector<std::byte> first_bytes, second_bytes;
      const Texture first = test::lut3d_texture(first_bytes, format, n, 1.0f);
      const Texture second = test::lut3d_texture(second_bytes, format, n, -0.5f);
      for (const std::size_t count : {colours.size(), colours.size() - 5, colours.size() - 13, std::size_t{7}}) {
        // Outputs: 0 apart, 1 the first in place of the colours.
        for (const int in_place : {0, 1}) {
          for (const Texture* other : {static_cast<const Texture*>(nullptr), &second}) {
            SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(format) << ", " << n << " nodes, "
                                            << count << " texels, in place " << in_place << ", LUTs "
                                            << (other ? 2 : 1));
            std::vector<float4> rows[2][3];  // [narrow, wide][colours, first out, second out]
            for (const VectorWidth width : {VectorWidth::narrow, VectorWidth::wide}) {
              auto& row = rows[width == VectorWidth::wide];
              row[0].assign(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(count));
              row[1].assign(count, float4{});
              row[2].assign(count, float4{});
              float4* first_out = in_place ? row[0].data() : row[1].data();
              detail::lookup_lut3d_rows_as(width, first, other, row[0].data(), first_out, row[2].data(), count);
            }
            for (int r = 0; r < 3; ++r) {
              ASSERT_EQ(std::memcmp(rows[0][r].data(), rows[1][r].data(), count * sizeof(float4)), 0) << "row " << r;
            }
          }
        }
      }
    }
  }
}

// The look-up of two LUTs from their paired texture, in both widths, against the narrow look-up
// of the two LUTs apart, bit for bit: half and float nodes, a lattice of one node to many, rows
// that end in runs shorter than sixteen and eight, outputs apart or the first in place. A pair
// that does not hold LUTs of their shape is passed over for the LUTs themselves.
TEST(WideVectors, TheLut3dPairLookUpGivesTheBitsOfTheTwoLuts) {
  using detail::VectorWidth;
  const std::vector<float4> colours = awkward_colours();
  std::vector<VectorWidth> widths = {VectorWidth::narrow};
  if (fast::wide_vectors()) widths.push_back(VectorWidth::wide);
  for (const PixelFormat format : {PixelFormat::rgba16_float, PixelFormat::rgba32_float}) {
    for (const std::uint32_t n : {1u, 2u, 5u, 33u}) {
      std::vector<std::byte> first_bytes, second_bytes, pair_bytes;
      const Texture first = test::lut3d_texture(first_bytes, format, n, 1.0f);
      const Texture second = test::lut3d_texture(second_bytes, format, n, -0.5f);
      const Texture pair = test::lut3d_pair(pair_bytes, first, second);
      for (const std::size_t count : {colours.size(), colours.size() - 5, colours.size() - 13, std::size_t{7}}) {
        for (const int in_place : {0, 1}) {
          std::vector<float4> want[3];  // colours, first out, second out
          want[0].assign(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(count));
          want[1].assign(count, float4{}), want[2].assign(count, float4{});
          detail::lookup_lut3d_rows_as(VectorWidth::narrow, first, &second, want[0].data(),
                                       in_place ? want[0].data() : want[1].data(), want[2].data(), count);
          for (const int form : {0, 1, 2}) {  // narrow pair, wide pair, the pair as a whole row look-up
            if (form == 1 && widths.size() == 1) continue;
            SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(format) << ", " << n << " nodes, " << count
                                            << " texels, in place " << in_place << ", form " << form);
            std::vector<float4> got[3];
            got[0].assign(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(count));
            got[1].assign(count, float4{}), got[2].assign(count, float4{});
            float4* first_out = in_place ? got[0].data() : got[1].data();
            if (form == 2) {
              lookup_lut3d_pair(pair, first, second, got[0].data(), first_out, got[2].data(), count);
            } else {
              detail::lookup_lut3d_pair_as(form == 1 ? VectorWidth::wide : VectorWidth::narrow, pair, first, second,
                                           got[0].data(), first_out, got[2].data(), count);
            }
            for (int r = 0; r < 3; ++r) {
              ASSERT_EQ(std::memcmp(want[r].data(), got[r].data(), count * sizeof(float4)), 0) << "row " << r;
            }
          }
        }
      }
      // The first LUT paired with itself is no pair of these two: the two LUTs are read instead.
      std::vector<std::byte> wrong_bytes;
      const Texture wrong = test::lut3d_texture(wrong_bytes, format, n + 1, 2.0f);
      std::vector<float4> want_first(colours.size()), want_second(colours.size());
      std::vector<float4> got_first(colours.size()), got_second(colours.size());
      lookup_lut3d_rows(first, second, colours.data(), want_first.data(), want_second.data(), colours.size());
      for (const Texture* not_pair : {&first, &wrong}) {
        lookup_lut3d_pair(*not_pair, first, second, colours.data(), got_first.data(), got_second.data(),
                          colours.size());
        EXPECT_EQ(std::memcmp(want_first.data(), got_first.data(), colours.size() * sizeof(float4)), 0);
        EXPECT_EQ(std::memcmp(want_second.data(), got_second.data(), colours.size() * sizeof(float4)), 0);
      }
    }
  }
}

// A step that mixes the channels and alpha, as the look stages do.
void mixing_step(planes::Planes& p) {
  const __m256 y = planes::dot3(p, working_space::luminance_weights);
  p.r = _mm256_add_ps(y, _mm256_mul_ps(_mm256_sub_ps(p.r, y), _mm256_set1_ps(1.7f)));
  p.g = _mm256_mul_ps(p.g, _mm256_set1_ps(0.3f));
  p.b = _mm256_sub_ps(p.b, p.a);
  p.a = _mm256_mul_ps(p.a, _mm256_set1_ps(0.5f));
}

void blending_step(planes::Planes& p, const planes::Planes& q) {
  const __m256 k = _mm256_set1_ps(0.35f);
  const auto mixed = [k](__m256 s, __m256 i) { return _mm256_add_ps(i, _mm256_mul_ps(_mm256_sub_ps(s, i), k)); };
  p = {mixed(p.r, q.r), mixed(p.g, q.g), mixed(p.b, q.b), mixed(p.a, q.a)};
}

// A step written once for eight and sixteen texels, through every lane operation, the powers and
// the encoding: each width must give the bits of the other.
struct GenericStep {
  template <typename P>
  void operator()(P& p) const {
    using V = decltype(p.r);
    const V zero = lanes::splat<V>(0.0f);
    const V y = planes::dot3(p, working_space::luminance_weights);
    const V high = lanes::max(lanes::max(p.r, p.g), p.b);
    const V low = lanes::min(lanes::min(p.r, p.g), p.b);
    const auto lit = lanes::both(lanes::greater(y, zero), lanes::greater(high, low));
    const V ratio = lanes::select(lit, fast::signed_pow(y, lanes::splat<V>(0.7f)) / y, lanes::splat<V>(1.0f));
    p.r = p.r * ratio;
    p.g = lanes::keep(lanes::greater(p.g, zero), fast::exp2(fast::log2(p.g) * lanes::splat<V>(-1.3f)));
    p.b = working_space::encode(p.b) - low;
    p.a = p.a * lanes::splat<V>(0.5f);
  }
  template <typename P>
  void operator()(P& p, const P& q) const {
    using V = decltype(p.r);
    const V k = lanes::splat<V>(0.35f);
    const auto mixed = [k](V s, V i) { return i + (s - i) * k; };
    p = {mixed(p.r, q.r), mixed(p.g, fast::signed_pow(q.g, lanes::splat<V>(2.2f))), mixed(p.b, q.b), p.a};
  }
};

// The false-colour repaint of runs of every length up to three wide vectors: texels of spread
// values (NaN, zeros of both signs, denormals, huge ones) and greys on the edges of the bands take
// the same bits in sixteens as in eights and one by one, for palettes of one, five, sixteen and
// seventeen stops (the last kept out of registers).
// The stock's finish four texels at a time against two at a time, bit for bit: with and without
// the side response, paper white, compression and opacity, on spread light with infinities and
// values around the knee, for runs of every length up to past two fours and a whole chunk.
TEST(WideVectors, TheStockFinishGivesTheBitsOfTheNarrowForm) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  constexpr float infinity = std::numeric_limits<float>::infinity();
  const struct {
    float weight, opacity, impact;
    float3 white;
  } settings[] = {
      {1.0f, 1.0f, 0.0f, {1.0f, 1.0f, 1.0f}},   {0.6f, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f}},
      {0.6f, 0.3f, 0.4f, {0.5f, 2.0f, 1e-3f}},  {1.0f, 0.7f, 1.0f, {0.9f, 1.0f, 1.0f}},
      {0.25f, 0.0f, 0.0f, {3.0f, 0.75f, 1.0f}},
  };
  std::vector<std::size_t> counts;
  for (std::size_t count = 1; count <= 11; ++count) counts.push_back(count);
  counts.push_back(row_chunk - 1), counts.push_back(row_chunk);
  for (const auto& k : settings) {
    const StockFinish finish(k.weight, k.opacity, k.impact, k.white);
    for (const std::size_t count : counts) {
      SCOPED_TRACE(testing::Message() << "weight " << k.weight << ", opacity " << k.opacity << ", impact " << k.impact
                                      << ", " << count << " texels");
      const auto salt = static_cast<std::uint32_t>(count);
      const std::vector<float4> texels = spread_texels(count, salt);
      std::vector<float4> film = spread_texels(count, 7 * salt + 1), side = spread_texels(count, 11 * salt + 2);
      for (std::size_t i = 0; i < count; i += 3) {
        film[i].x = i % 2 ? infinity : -infinity;
        film[i].y = std::nextafter(roll_off_knee, i % 2 ? 2.0f : 0.0f);
        side[i].z = roll_off_knee;
      }
      std::vector<float4> narrow = texels, wide = texels, narrow_film = film, wide_film = film;
      const float4* with_side = k.weight == 1.0f ? nullptr : side.data();
      finish(narrow.data(), narrow_film.data(), with_side, count, false);
      finish(wide.data(), wide_film.data(), with_side, count, true);
      ASSERT_EQ(std::memcmp(narrow.data(), wide.data(), count * sizeof(float4)), 0);
    }
  }
}

TEST(WideVectors, TheFalseColourRepaintGivesTheBitsOfTheNarrowForm) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  for (const std::size_t stops : {1u, 5u, 16u, 17u}) {
    std::vector<float4> colours;
    for (std::size_t k = 0; k < stops; ++k) colours.push_back({k / 17.0f, 1.0f - k / 19.0f, (k % 4) / 3.0f, 0.0f});
    const FalseColorPalette palette(colours);
    for (std::size_t count = 1; count <= 48; ++count) {
      std::vector<float4> texels = spread_texels(count, static_cast<std::uint32_t>(31 * count + stops));
      for (std::size_t i = 0; i < count; i += 3) {
        const float edge = std::nextafter(static_cast<float>(i % stops) / static_cast<float>(stops), i % 2 ? 2.0f : -1.0f);
        texels[i] = {edge, edge, edge, static_cast<float>(i)};
      }
      std::vector<float4> narrow = texels, wide = texels;
      palette.repaint(narrow.data(), count, false);
      palette.repaint(wide.data(), count, true);
      ASSERT_EQ(std::memcmp(narrow.data(), wide.data(), count * sizeof(float4)), 0) << stops << " stops, " << count;
    }
  }
}

// The false-colour repaint straight on half floats against the narrow repaint of the texels
// converted to floats and back, bit for bit: every kind of half, signalling and quiet NaN alphas,
// greys on both sides of stop edges, palettes within and past sixteen stops, runs of every length
// around sixteen, into another row and in place.
TEST(WideVectors, TheFalseColourRepaintOfHalvesGivesTheBitsOfTheRepaintOfFloats) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  const std::uint16_t alphas[] = {0x7c01, 0xfd00, 0x7e00, 0x7fff, 0xfc00, 0x8000, 0x0001, 0x3800};
  for (const std::size_t stops : {1u, 5u, 16u, 17u}) {
    std::vector<float4> colours;
    for (std::size_t k = 0; k < stops; ++k) colours.push_back({k / 17.0f, 1.0f - k / 19.0f, (k % 4) / 3.0f, 0.0f});
    const FalseColorPalette palette(colours);
    for (std::size_t count = 1; count <= 40; count += count < 20 ? 1 : 7) {
      std::vector<std::byte> in = half_row(count, static_cast<std::uint32_t>(41 * count + stops));
      for (std::size_t i = 0; i < count; ++i) {
        if (i % 3 == 0) {
          const float edge =
              std::nextafter(static_cast<float>(i % stops) / static_cast<float>(stops), i % 2 ? 2.0f : -1.0f);
          const std::uint16_t grey = float_to_half(edge);
          for (int c = 0; c < 3; ++c) std::memcpy(in.data() + 8 * i + 2 * c, &grey, 2);
        }
        if (i % 2 == 0) std::memcpy(in.data() + 8 * i + 6, &alphas[(i / 2) % std::size(alphas)], 2);
      }
      std::vector<float4> texels(count);
      std::vector<std::byte> want(8 * count);
      load_row(PixelFormat::rgba16_float, in.data(), texels.data(), count);
      palette.repaint(texels.data(), count, false);
      store_row(PixelFormat::rgba16_float, want.data(), texels.data(), count);
      std::vector<std::byte> apart(8 * count), in_place = in;
      palette.repaint_halves(in.data(), apart.data(), count);
      palette.repaint_halves(in_place.data(), in_place.data(), count);
      ASSERT_EQ(want, apart) << stops << " stops, " << count;
      ASSERT_EQ(want, in_place) << stops << " stops, " << count;
    }
  }
}

TEST(WideVectors, HalfRowsOnLightAreSteppedAndWrittenBitForBitAsTheNarrowFormDoes) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  const float* light = working_space::detail::half_light().data();
  // Runs shorter than a wide vector, around it, around groups of two and four, and across the decoded
  // block of 128 texels.
  for (const std::size_t count : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 48u, 63u, 64u, 95u, 127u, 128u, 129u, 150u}) {
    const std::vector<std::byte> from = half_row(count, static_cast<std::uint32_t>(count));
    const std::vector<std::byte> beside = half_row(count, static_cast<std::uint32_t>(7 * count + 1));
    // The target is a sentinel past the row too: nothing may be written beyond the count.
    const std::vector<std::byte> untouched(8 * count + 64, std::byte{0x5a});
    std::vector<std::byte> narrow = untouched, wide = untouched;
    planes::transform_halves(light, from.data(), narrow.data(), count, mixing_step);
    planes::transform_halves_wide(light, from.data(), wide.data(), count, mixing_step);
    ASSERT_EQ(narrow, wide) << count << " texels, one input";
    ASSERT_TRUE(std::equal(narrow.begin() + 8 * count, narrow.end(), untouched.begin() + 8 * count)) << count;

    narrow = untouched, wide = untouched;
    planes::transform_halves_with(light, from.data(), beside.data(), narrow.data(), count, blending_step);
    planes::transform_halves_with_wide(light, from.data(), beside.data(), wide.data(), count, blending_step);
    ASSERT_EQ(narrow, wide) << count << " texels, two inputs";
    ASSERT_TRUE(std::equal(wide.begin() + 8 * count, wide.end(), untouched.begin() + 8 * count)) << count;

    // The second input may be the target itself (a blend over the frame it writes).
    std::vector<std::byte> narrow_in_place = beside, wide_in_place = beside;
    planes::transform_halves_with(light, from.data(), narrow_in_place.data(), narrow_in_place.data(), count,
                                  blending_step);
    planes::transform_halves_with_wide(light, from.data(), wide_in_place.data(), wide_in_place.data(), count,
                                       blending_step);
    ASSERT_TRUE(std::equal(narrow_in_place.begin(), narrow_in_place.end(), narrow.begin())) << count;
    ASSERT_EQ(narrow_in_place, wide_in_place) << count;

    // A step that takes sixteen texels at once gets them so, with the results of eight at a time.
    narrow = untouched, wide = untouched;
    planes::transform_halves(light, from.data(), narrow.data(), count, GenericStep{});
    planes::transform_halves_wide(light, from.data(), wide.data(), count, GenericStep{});
    ASSERT_EQ(narrow, wide) << count << " texels, one input, sixteen at once";
    // And in groups of four registers, sixty-four texels at once.
    wide = untouched;
    planes::transform_halves_wide<4>(light, from.data(), wide.data(), count, GenericStep{});
    ASSERT_EQ(narrow, wide) << count << " texels, one input, sixty-four at once";
    narrow = untouched, wide = untouched;
    planes::transform_halves_with(light, from.data(), beside.data(), narrow.data(), count, GenericStep{});
    planes::transform_halves_with_wide(light, from.data(), beside.data(), wide.data(), count, GenericStep{});
    ASSERT_EQ(narrow, wide) << count << " texels, two inputs, sixteen at once";
    ASSERT_TRUE(std::equal(wide.begin() + 8 * count, wide.end(), untouched.begin() + 8 * count)) << count;
  }
}

TEST(WideVectors, HalfRowsOfStoredValuesAreSteppedAndWrittenBitForBitAsTheNarrowFormDoes) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  for (const std::size_t count : {1u, 3u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 48u, 63u, 64u, 95u, 150u}) {
    const std::vector<std::byte> from = half_row(count, static_cast<std::uint32_t>(3 * count + 2));
    const std::vector<std::byte> untouched(8 * count + 64, std::byte{0x5a});
    // A step of eight texels only, run on each half, and one that takes sixteen at once.
    std::vector<std::byte> narrow = untouched, wide = untouched;
    planes::transform_stored_halves(from.data(), narrow.data(), count, mixing_step);
    planes::transform_stored_halves_wide(from.data(), wide.data(), count, mixing_step);
    ASSERT_EQ(narrow, wide) << count << " texels, eight at a time";
    narrow = untouched, wide = untouched;
    planes::transform_stored_halves(from.data(), narrow.data(), count, GenericStep{});
    planes::transform_stored_halves_wide(from.data(), wide.data(), count, GenericStep{});
    ASSERT_EQ(narrow, wide) << count << " texels, sixteen at once";
    std::vector<std::byte> grouped = untouched;
    planes::transform_stored_halves_wide<4>(from.data(), grouped.data(), count, GenericStep{});
    ASSERT_EQ(narrow, grouped) << count << " texels, sixty-four at once";
    ASSERT_TRUE(std::equal(wide.begin() + 8 * count, wide.end(), untouched.begin() + 8 * count)) << count;

    // In place.
    std::vector<std::byte> in_place = from;
    planes::transform_stored_halves_wide(in_place.data(), in_place.data(), count, GenericStep{});
    ASSERT_TRUE(std::equal(in_place.begin(), in_place.end(), wide.begin())) << count;
  }
}

// log2, exp2 and signed_pow of `count` values (a multiple of sixteen) with exponents `a`, and
// log1p and expm1 of their magnitudes (the arguments those take).
struct Maths {
  std::vector<float> log2, exp2, power, log1p, expm1;
  explicit Maths(std::size_t count) : log2(count), exp2(count), power(count), log1p(count), expm1(count) {}
};

[[MORVALEN_WIDE_VECTORS, gnu::noipa]] void wide_maths(const float* x, const float* a, Maths& out) {
  for (std::size_t i = 0; i < out.log2.size(); i += 16) {
    const __m512 v = _mm512_loadu_ps(x + i);
    _mm512_storeu_ps(&out.log2[i], fast::log2(v));
    _mm512_storeu_ps(&out.exp2[i], fast::exp2(v));
    _mm512_storeu_ps(&out.power[i], fast::signed_pow(v, _mm512_loadu_ps(a + i)));
    const __m512 magnitude = _mm512_abs_ps(v);
    _mm512_storeu_ps(&out.log1p[i], fast::log1p(magnitude));
    _mm512_storeu_ps(&out.expm1[i], fast::expm1(magnitude));
  }
}

void narrow_maths(const float* x, const float* a, Maths& out) {
  for (std::size_t i = 0; i < out.log2.size(); i += 8) {
    const __m256 v = _mm256_loadu_ps(x + i);
    _mm256_storeu_ps(&out.log2[i], fast::log2(v));
    _mm256_storeu_ps(&out.exp2[i], fast::exp2(v));
    _mm256_storeu_ps(&out.power[i], fast::signed_pow(v, _mm256_loadu_ps(a + i)));
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
    _mm256_storeu_ps(&out.log1p[i], fast::log1p(magnitude));
    _mm256_storeu_ps(&out.expm1[i], fast::expm1(magnitude));
  }
}

TEST(WideVectors, TheWideLogarithmsExponentialsAndPowerGiveTheBitsOfTheNarrowForms) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  constexpr float quiet_nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float infinity = std::numeric_limits<float>::infinity();
  // Inputs that each form cleans or clamps (NaN of both signs, infinities, zeros, subnormals, the
  // ends of the normal floats), the edges of the mantissa's range about √2, exp2's clamps and
  // ties of its rounding, values next to 1, and the exponents of a float's whole range.
  std::vector<float> x = {quiet_nan,
                          -quiet_nan,
                          infinity,
                          -infinity,
                          0.0f,
                          -0.0f,
                          1e-45f,
                          -1e-45f,
                          1e-40f,
                          -3e-39f,
                          FLT_MIN,
                          -FLT_MIN,
                          FLT_MAX,
                          -FLT_MAX,
                          1.0f,
                          -1.0f,
                          0.5f,
                          2.0f,
                          -0.5f,
                          1.5f,
                          2.5f,
                          -2.5f,
                          -126.0f,
                          -126.5f,
                          -127.0f,
                          -150.0f,
                          127.99f,
                          128.0f,
                          126.5f,
                          200.0f,
                          1e30f,
                          1e-30f,
                          -1e30f,
                          1e-8f,
                          -1e-8f,
                          std::bit_cast<float>(0x3f3504f3u),
                          std::bit_cast<float>(0x3f3504f2u),
                          std::bit_cast<float>(0x3f3504f4u),
                          std::bit_cast<float>(0x7f7fffffu)};
  for (int k = 1; k <= 4096; ++k) {
    x.push_back(std::nextafter(1.0f, 0.0f) - static_cast<float>(k) * FLT_EPSILON / 2);
    x.push_back(1.0f + static_cast<float>(k) * FLT_EPSILON);
  }
  // A dense sweep: every float's bit pattern at a stride, and exp2's whole range in 1/64 steps.
  for (std::uint64_t b = 12345; b < (1ull << 32); b += 65537)
    x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
  for (float v = -140.0f; v <= 140.0f; v += 1.0f / 64.0f) x.push_back(v);
  while (x.size() % 16 != 0) x.push_back(quiet_nan);

  for (const float exponent : {0.0f, 1.0f, -1.0f, 0.5f, 2.2f, 1.0f / 2.2f, -0.3f, 7.0f, -40.0f, quiet_nan, infinity}) {
    const std::vector<float> a(x.size(), exponent);
    Maths narrow(x.size()), wide(x.size());
    narrow_maths(x.data(), a.data(), narrow);
    wide_maths(x.data(), a.data(), wide);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
      ASSERT_EQ(bits(narrow.log2[i]), bits(wide.log2[i])) << "log2 of " << x[i] << " (lane " << i % 16 << ")";
      ASSERT_EQ(bits(narrow.exp2[i]), bits(wide.exp2[i])) << "exp2 of " << x[i] << " (lane " << i % 16 << ")";
      ASSERT_EQ(bits(narrow.power[i]), bits(wide.power[i])) << x[i] << " to the " << exponent;
      ASSERT_EQ(bits(narrow.log1p[i]), bits(wide.log1p[i])) << "log1p of |" << x[i] << "| (lane " << i % 16 << ")";
      ASSERT_EQ(bits(narrow.expm1[i]), bits(wide.expm1[i])) << "expm1 of |" << x[i] << "| (lane " << i % 16 << ")";
    }
  }
}

// The AVX-512 sum of half rows against the AVX2 one, bit for bit: every kind of half (subnormals,
// infinities that meet weights of either sign, NaN), one row to many, weights of both signs and
// of zero, and pieces of the row that start anywhere and end in runs shorter than a vector.
TEST(WideVectors, HalfRowSumsGiveTheBitsOfTheNarrowForm) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  using detail::VectorWidth;
  constexpr std::size_t width = 77;
  std::vector<std::vector<std::byte>> rows;
  for (std::uint32_t r = 0; r < 9; ++r) rows.push_back(half_row(width, 1000 * r + 3));
  const float weights[] = {0.375f, -0.0625f, 1.0f, 0.0f, 0.125f, -0.5f, 3.0e-39f, 0.25f, -0.0f};
  const struct {
    std::size_t begin, end;
  } pieces[] = {{0, width}, {0, 16}, {0, 15}, {3, 37}, {5, 6}, {16, 64}, {61, width}};
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{9}}) {
    std::vector<const std::byte*> sources;
    for (std::size_t j = 0; j < count; ++j) sources.push_back(rows[j].data());
    for (const auto& piece : pieces) {
      SCOPED_TRACE(testing::Message() << count << " rows, texels [" << piece.begin << ", " << piece.end << ")");
      std::vector<float4> out[2];
      for (const VectorWidth vector_width : {VectorWidth::narrow, VectorWidth::wide}) {
        auto& row = out[vector_width == VectorWidth::wide];
        row.assign(width, float4{-7.0f, -7.0f, -7.0f, -7.0f});
        detail::sum_half_rows_as(vector_width, sources.data(), weights, count, row.data(), piece.begin, piece.end);
      }
      ASSERT_EQ(std::memcmp(out[0].data(), out[1].data(), width * sizeof(float4)), 0);
    }
  }
}

// The convolutions' weighted sums over one line at successive texel offsets (as along a row) and
// over separate rows (as down the columns), for run lengths around every vector step, with
// guards after the run that neither form may write.
TEST(WideVectors, WeightedSumsGiveTheBitsOfTheNarrowFormAndWriteOnlyTheirRun) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  using detail::VectorWidth;
  constexpr std::size_t longest = 515;
  constexpr std::size_t guard = 40;
  std::vector<float> line(longest + 4 * 64);
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = spread_value(static_cast<std::uint32_t>(i) * 3 + 1);
  std::vector<std::vector<float>> rows(59, std::vector<float>(longest));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < longest; ++i) rows[r][i] = spread_value(static_cast<std::uint32_t>(r * 1000 + i));
  }
  std::vector<float> weights(59);
  for (std::size_t k = 0; k < weights.size(); ++k) weights[k] = k % 11 == 5 ? 0.0f : spread_value(77 + k) * 0.01f;
  weights[7] = 3.0e-39f;
  weights[9] = -0.0f;
  for (const bool along_line : {true, false}) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{23}, std::size_t{59}}) {
      std::vector<const float*> sources;
      for (std::size_t k = 0; k < count; ++k) sources.push_back(along_line ? line.data() + 4 * k : rows[k].data());
      for (const std::size_t n : {0, 1, 5, 15, 16, 17, 63, 64, 65, 127, 128, 129, 131, 256, 300, 515}) {
        SCOPED_TRACE(testing::Message() << (along_line ? "line" : "rows") << ", " << count << " taps, " << n);
        std::vector<float> out[2];
        for (const VectorWidth width : {VectorWidth::narrow, VectorWidth::wide}) {
          auto& sums = out[width == VectorWidth::wide];
          sums.assign(n + guard, -7.0f);
          detail::weighted_sum_as(width, sources.data(), weights.data(), count, sums.data(), n);
        }
        ASSERT_EQ(std::memcmp(out[0].data(), out[1].data(), (n + guard) * sizeof(float)), 0);
        for (std::size_t i = n; i < n + guard; ++i) ASSERT_EQ(out[1][i], -7.0f) << "written past the run at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace morvalen::shaders
