#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "TextureFixture.h"
#include "shaders/runtime/Sampler.h"

namespace morvalen::shaders {
namespace {

using test::HostTexture;

// A 1D ramp 0, 10, 20, 30 in red.
HostTexture ramp4() {
  HostTexture ramp(4, 1, 1, TextureType::type_1d);
  for (int i = 0; i < 4; ++i) ramp.at(i) = {10.0f * i, 0.0f, 0.0f, 1.0f};
  return ramp;
}

struct SampleCase {
  Filter filter;
  float u;
  float red;
};

TEST(Sampler, OneDimensionalFiltersWithClampToEdge) {
  const HostTexture ramp = ramp4();
  // Texel centres sit at u = (i + 0.5) / 4.
  const SampleCase cases[] = {
      {Filter::nearest, 0.0f, 0.0f},    {Filter::nearest, 0.49f, 10.0f},  {Filter::nearest, 1.0f, 30.0f},
      {Filter::nearest, -3.0f, 0.0f},   {Filter::linear, 0.125f, 0.0f},   {Filter::linear, 0.25f, 5.0f},
      {Filter::linear, 0.5f, 15.0f},    {Filter::linear, 0.0f, 0.0f},     {Filter::linear, 1.0f, 30.0f},
      {Filter::linear, 7.0f, 30.0f},    {Filter::bicubic, 0.375f, 10.0f}, {Filter::bicubic, 0.5f, 15.0f},
      {Filter::bicubic, 0.625f, 20.0f},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.filter) << " at " << c.u);
    EXPECT_FLOAT_EQ(sample(ramp.view(), c.filter, c.u).x, c.red);
    EXPECT_FLOAT_EQ(sample(ramp.view(), c.filter, c.u).w, 1.0f);
  }
}

TEST(Sampler, BicubicIsCatmullRomThroughTheFourNearestTexels) {
  HostTexture spike(5, 1, 1, TextureType::type_1d);
  spike.at(2) = {1.0f, 0.0f, 0.0f, 0.0f};
  // Halfway between texels 1 and 2 the spike at 2 weighs (t + 4t² − 3t³) / 2 = 0.5625 with
  // t = 0.5, and halfway between 3 and 4 it weighs (−t + 2t² − t³) / 2 = −0.0625.
  EXPECT_FLOAT_EQ(sample(spike.view(), Filter::bicubic, 0.4f).x, 0.5625f);
  EXPECT_FLOAT_EQ(sample(spike.view(), Filter::bicubic, 0.8f).x, -0.0625f);
}

TEST(Sampler, TwoAndThreeDimensionsInterpolateEachAxis) {
  HostTexture plane(2, 2, 1);
  plane.at(0, 0) = {0.0f, 0.0f, 0.0f, 0.0f};
  plane.at(1, 0) = {1.0f, 0.0f, 0.0f, 0.0f};
  plane.at(0, 1) = {2.0f, 0.0f, 0.0f, 0.0f};
  plane.at(1, 1) = {3.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_FLOAT_EQ(sample(plane.view(), Filter::linear, float2{0.5f, 0.5f}).x, 1.5f);
  EXPECT_FLOAT_EQ(sample(plane.view(), Filter::linear, float2{0.25f, 0.5f}).x, 1.0f);
  EXPECT_FLOAT_EQ(sample(plane.view(), Filter::nearest, float2{0.9f, 0.1f}).x, 1.0f);

  HostTexture volume(2, 2, 2, TextureType::type_3d);
  for (int z = 0; z < 2; ++z) {
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) volume.at(x, y, z) = {static_cast<float>(x + 2 * y + 4 * z), 0.0f, 0.0f, 0.0f};
    }
  }
  EXPECT_FLOAT_EQ(sample(volume.view(), Filter::linear, float3{0.5f, 0.5f, 0.5f}).x, 3.5f);
  EXPECT_FLOAT_EQ(sample(volume.view(), Filter::linear, float3{0.25f, 0.25f, 0.75f}).x, 4.0f);
  // A 2D texture ignores the third coordinate.
  EXPECT_FLOAT_EQ(sample(plane.view(), Filter::bicubic, float3{0.25f, 0.75f, 9.0f}).x, 2.0f);
}

TEST(Sampler, ARegionIsTheCornerOfItsTextureWithTheSameRows) {
  test::HostTexture host(4, 3, 1);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) host.at(x, y) = make_float4(static_cast<float>(10 * y + x));
  }
  const Texture corner = host.view().region(2, 2);
  EXPECT_EQ(corner.width(), 2u);
  EXPECT_EQ(corner.height(), 2u);
  EXPECT_EQ(corner.read(1, 1).x, 11.0f);
  // The centre of the corner is the mean of its four texels, 0, 1, 10 and 11.
  EXPECT_FLOAT_EQ(sample(corner, Filter::linear, float2{0.5f, 0.5f}).x, 5.5f);
}

TEST(Sampler, NonFiniteCoordinatesStayInside) {
  const HostTexture ramp = ramp4();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const Filter filter : {Filter::nearest, Filter::linear, Filter::bicubic}) {
    EXPECT_FLOAT_EQ(sample(ramp.view(), filter, nan).x, 0.0f);
    EXPECT_FLOAT_EQ(sample(ramp.view(), filter, -inf).x, 0.0f);
    EXPECT_FLOAT_EQ(sample(ramp.view(), filter, inf).x, 30.0f);
  }
}

// An identity LUT of n nodes per axis: node (r, g, b) holds (r, g, b) / (n − 1).
HostTexture identity_lut(std::uint32_t n) {
  HostTexture lut(n, n, n, TextureType::type_3d);
  const float last = static_cast<float>(n - 1);
  for (std::uint32_t b = 0; b < n; ++b) {
    for (std::uint32_t g = 0; g < n; ++g) {
      for (std::uint32_t r = 0; r < n; ++r) lut.at(r, g, b) = {r / last, g / last, b / last, 1.0f};
    }
  }
  return lut;
}

TEST(Sampler, Lut3dIsExactAtNodesAndTrilinearBetween) {
  const HostTexture lut = identity_lut(17);
  for (const float c : {0.0f, 0.0625f, 0.5f, 0.9375f, 1.0f}) {
    const float4 v = sample_lut3d(lut.view(), float3{c, 1.0f - c, c});
    EXPECT_EQ(v.x, c);
    EXPECT_EQ(v.y, 1.0f - c);
    EXPECT_EQ(v.z, c);
  }
  const float4 between = sample_lut3d(lut.view(), float3{0.3f, 0.71f, 0.02f});
  EXPECT_NEAR(between.x, 0.3f, 1e-6f);
  EXPECT_NEAR(between.y, 0.71f, 1e-6f);
  EXPECT_NEAR(between.z, 0.02f, 1e-6f);
  // Outside [0, 1] the LUT's edge holds; NaN reads as 0.
  const float4 outside = sample_lut3d(lut.view(), float3{-1.0f, 4.0f, std::numeric_limits<float>::quiet_NaN()});
  EXPECT_EQ(outside.x, 0.0f);
  EXPECT_EQ(outside.y, 1.0f);
  EXPECT_EQ(outside.z, 0.0f);
}

TEST(Sampler, Lut3dOfOneNodeIsThatNode) {
  HostTexture lut(1, 1, 1, TextureType::type_3d);
  lut.at(0) = {0.25f, 0.5f, 0.75f, 1.0f};
  const float4 v = sample_lut3d(lut.view(), float3{0.9f, 0.1f, 0.5f});
  EXPECT_EQ(v.x, 0.25f);
  EXPECT_EQ(v.z, 0.75f);
}

}  // namespace
}  // namespace morvalen::shaders

namespace morvalen::shaders {
namespace {

// A 3D LUT of `n` nodes per axis holding an affine map of the lattice inputs.
test::HostTexture affine_lut(std::uint32_t n) {
  test::HostTexture lut(n, n, n, TextureType::type_3d);
  const float top = n > 1 ? float(n - 1) : 1.0f;
  for (std::uint32_t z = 0; z < n; ++z) {
    for (std::uint32_t y = 0; y < n; ++y) {
      for (std::uint32_t x = 0; x < n; ++x) {
        const float r = x / top, g = y / top, b = z / top;
        lut.at(x, y, z) = {0.5f * r + 0.25f * g - b + 0.1f, 2.0f * g, r + g + b, 1.0f};
      }
    }
  }
  return lut;
}

// Tetrahedral interpolation reproduces every affine map exactly (it is barycentric within each
// tetrahedron), returns the nodes themselves at the nodes, clamps the colour to [0, 1] and reads
// NaN as 0; on the neutral diagonal it blends only the two diagonal nodes.
TEST(Sampler, TetrahedralLookUpIsExactForAffineMapsAndAtNodes) {
  const test::HostTexture lut = affine_lut(5);
  const auto expected = [](float r, float g, float b) {
    return float4{0.5f * r + 0.25f * g - b + 0.1f, 2.0f * g, r + g + b, 1.0f};
  };
  const float3 colours[] = {{0.1f, 0.7f, 0.3f},  {0.9f, 0.2f, 0.55f},  {0.3f, 0.3f, 0.8f},   {0.6f, 0.1f, 0.1f},
                            {0.05f, 0.4f, 0.9f}, {0.77f, 0.66f, 0.2f}, {0.25f, 0.5f, 0.75f}, {1.0f, 0.0f, 1.0f}};
  for (const float3 c : colours) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    const float4 got = sample_lut3d_tetrahedral(lut.view(), c);
    const float4 want = expected(c.x, c.y, c.z);
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
  }
  const float4 node = sample_lut3d_tetrahedral(lut.view(), {0.25f, 0.75f, 0.5f});
  EXPECT_EQ(node.x, lut.view().read(1, 3, 2).x);
  EXPECT_EQ(node.z, lut.view().read(1, 3, 2).z);
  const float4 clamped = sample_lut3d_tetrahedral(lut.view(), {-3.0f, std::numeric_limits<float>::quiet_NaN(), 9.0f});
  EXPECT_NEAR(clamped.x, expected(0, 0, 1).x, 1e-6f);
  EXPECT_NEAR(clamped.z, expected(0, 0, 1).z, 1e-6f);

  // A LUT that is not affine: on the diagonal only its two diagonal nodes count.
  test::HostTexture bumpy = affine_lut(2);
  bumpy.at(1, 0, 0) = {100.0f, 100.0f, 100.0f, 1.0f};
  EXPECT_FLOAT_EQ(sample_lut3d_tetrahedral(bumpy.view(), {0.5f, 0.5f, 0.5f}).z, 1.5f);
  const test::HostTexture single = affine_lut(1);
  EXPECT_EQ(sample_lut3d_tetrahedral(single.view(), {0.3f, 0.6f, 0.9f}).y, single.texels[0].y);
}

// Colours inside, on and past the lattice, NaN and infinities among them; alpha numbers them.
std::vector<float4> lattice_colours() {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<float4> colours = {{0.5f, 0.5f, 0.5f, 0.0f}, {0.3f, 0.3f, 0.7f, 0.0f},   {0.7f, 0.3f, 0.3f, 0.0f},
                                 {0.3f, 0.7f, 0.7f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f},   {0.0f, -0.0f, 0.0f, 0.0f},
                                 {nan, 0.2f, inf, 0.0f},   {-inf, 1.5f, -0.25f, 0.0f}, {0.25f, 0.75f, 0.5f, 0.0f}};
  for (std::uint32_t i = 0; colours.size() < 61; ++i) {
    const auto spread = [&](std::uint32_t k) {
      return static_cast<float>((i * 2654435761u >> k) % 1400) / 1000.0f - 0.2f;
    };
    colours.push_back({spread(3), spread(11), spread(19), 0.0f});
  }
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i].w = static_cast<float>(i);
  return colours;
}

// A 3D LUT of n³ float nodes that no interpolation reproduces by chance, scaled by `gain`, and
// the same nodes as half floats.
struct LatticePair {
  LatticePair(std::uint32_t n, float gain) : floats(n, n, n, TextureType::type_3d) {
    for (std::uint32_t z = 0; z < n; ++z) {
      for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
          floats.at(x, y, z) =
              float4{std::sin(0.7f * x + 0.3f * z), 0.1f * y * y - 0.05f * x, std::cos(0.2f * x * z) + y, 1.0f} * gain;
        }
      }
    }
    for (const float4& t : floats.texels) {
      for (const float c : {t.x, t.y, t.z, t.w}) halves.push_back(float_to_half(c));
    }
    half_argument = floats.argument;
    half_argument.data = reinterpret_cast<std::byte*>(halves.data());
    half_argument.pixel_format = static_cast<std::uint32_t>(PixelFormat::rgba16_float);
    half_argument.bytes_per_row = n * 8;
    half_argument.bytes_per_image = std::size_t{n} * n * 8;
  }

  HostTexture floats;
  std::vector<std::uint16_t> halves;
  TextureArgument half_argument;
};

// The row form looks eight colours up at a time; it must give the bits of the look-up of one
// colour for every colour, in LUTs of float and of half texels, of one node to many, in place of
// the colours or into another row (the colours then left as they were).
TEST(Sampler, TheRowLookUpGivesTheBitsOfTheSingleLookUp) {
  const std::vector<float4> colours = lattice_colours();
  for (const std::uint32_t n : {1u, 2u, 5u, 33u}) {
    const LatticePair lut(n, 1.0f);
    for (const Texture& view : {lut.floats.view(), Texture(lut.half_argument)}) {
      for (const bool in_place : {true, false}) {
        SCOPED_TRACE(testing::Message() << n << " nodes, format " << static_cast<int>(view.format()) << ", in place "
                                        << in_place);
        std::vector<float4> row = colours, out(row.size());
        if (in_place) {
          lookup_lut3d_row(view, row.data(), row.size());
        } else {
          lookup_lut3d_row(view, row.data(), out.data(), row.size());
          EXPECT_EQ(std::memcmp(row.data(), colours.data(), row.size() * sizeof(float4)), 0);
        }
        const std::vector<float4>& result = in_place ? row : out;
        for (std::size_t i = 0; i < row.size(); ++i) {
          const float4 want = sample_lut3d_tetrahedral(view, rgb(colours[i]));
          EXPECT_EQ(std::memcmp(&result[i], &want, 3 * sizeof(float)), 0) << "texel " << i;
          EXPECT_EQ(result[i].w, colours[i].w);
        }
      }
    }
  }
}

// Two LUTs at once give each LUT's own look-ups bit for bit, whether they share their shape (one
// search of the lattice for both) or not (sizes or formats apart), into separate rows or with
// either output in place of the colours.
TEST(Sampler, TheTwoLutRowLookUpGivesEachLutsOwnLookUps) {
  const std::vector<float4> colours = lattice_colours();
  const LatticePair a(5, 1.0f), b(5, -0.5f), c(3, 2.0f);
  const std::pair<Texture, Texture> pairs[] = {{a.floats.view(), b.floats.view()},
                                               {Texture(a.half_argument), Texture(b.half_argument)},
                                               {a.floats.view(), c.floats.view()},
                                               {a.floats.view(), Texture(b.half_argument)}};
  for (const auto& [first, second] : pairs) {
    for (const int in_place : {-1, 0, 1}) {
      SCOPED_TRACE(testing::Message() << first.width() << " and " << second.width() << " nodes, formats "
                                      << static_cast<int>(first.format()) << " and "
                                      << static_cast<int>(second.format()) << ", in place " << in_place);
      std::vector<float4> row = colours, first_out(row.size()), second_out(row.size());
      float4* first_target = in_place == 0 ? row.data() : first_out.data();
      float4* second_target = in_place == 1 ? row.data() : second_out.data();
      lookup_lut3d_rows(first, second, row.data(), first_target, second_target, row.size());
      for (std::size_t i = 0; i < row.size(); ++i) {
        for (const auto& [lut, out] : {std::pair{&first, first_target}, std::pair{&second, second_target}}) {
          const float4 want = sample_lut3d_tetrahedral(*lut, rgb(colours[i]));
          EXPECT_EQ(std::memcmp(&out[i], &want, 3 * sizeof(float)), 0) << "texel " << i;
          EXPECT_EQ(out[i].w, colours[i].w);
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvalen::shaders
