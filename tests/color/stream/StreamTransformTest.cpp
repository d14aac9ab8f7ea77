#include <gtest/gtest.h>

#include <cmath>

#include "StreamSpaces.h"
#include "color/ColorTesting.h"
#include "color/stream/StreamSpaceCache.h"
#include "color/stream/StreamTransform.h"
#include "common/SimpleSingleton.h"
#include "shaders/runtime/Half.h"

namespace morvalen {
namespace {

using test::Rgba;

class StreamTransformTest : public test::ColorTest {
protected:
  // The LUT table is keyed by queue addresses, which this test's device may reuse.
  void SetUp() override { SimpleSingleton<stream_space_cache>::Instance().invalidate(); }

  std::vector<Rgba> run(const std::vector<Rgba>& colours, const _MVLN_StreamSpace_& space,
                        MVLN_TransformDirection direction, float impact = 1.0f,
                        TextureDesc::PixelFormat format = TextureDesc::rgba32float) {
    const auto source = image(colours.size(), 2, twice(colours), format);
    const auto destination = desc(colours.size(), 2, format).make(queue());
    StreamTransform(queue(), source, destination, space, direction, impact, true, "").process();
    std::vector<Rgba> out = test::texels_of(*destination);
    out.resize(colours.size());
    return out;
  }

  static std::vector<Rgba> twice(std::vector<Rgba> colours) {
    const std::size_t n = colours.size();
    for (std::size_t i = 0; i < n; ++i) colours.push_back(colours[i]);
    return colours;
  }

  // Values over [0, 1] and beyond on each channel: negatives, highlights up to `high`.
  static std::vector<Rgba> spread(float high) {
    std::vector<Rgba> colours;
    for (int i = -20; i <= static_cast<int>(high * 10); ++i) {
      const float v = i / 10.0f;
      colours.push_back({v, v * 0.5f + 0.01f, 1.0f - v * 0.25f, 0.5f});
    }
    for (float v : {0.0f, 1e-4f, 0.001f, 0.0031f, 0.018f, 0.02f, 0.081f, 0.0812429f, 0.5f, 1.0f})
      colours.push_back({v, v, v, 1});
    return colours;
  }
};

// Into the working space and back, and back and into it, is the identity within 1e-5 (relative
// beyond 1) for each curve form, matrices included; alpha passes untouched.
TEST_F(StreamTransformTest, ForwardAndInverseOfASpaceInvertEachOther) {
  // Log code values beyond 1.5 decode past 10^4; the other curves are tried up to 16.
  const std::pair<_MVLN_StreamSpace_, float> spaces[] = {
      {test::rec709_space(), 16.0f},    {test::srgb_space(), 16.0f},       {test::display_gamma_space(), 16.0f},
      {test::camera_log_space(), 1.5f}, {test::wide_gamut_space(), 16.0f},
  };
  for (const auto& [space, high] : spaces) {
    SCOPED_TRACE(space.id);
    const std::vector<Rgba> colours = spread(high);
    for (const auto& [first, second] : {std::pair{MVLN_TransformDirection_Input, MVLN_TransformDirection_Output},
                                        std::pair{MVLN_TransformDirection_Output, MVLN_TransformDirection_Input}}) {
      const std::vector<Rgba> there = run(colours, space, first);
      const std::vector<Rgba> back = run(there, space, second);
      for (std::size_t i = 0; i < colours.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
          const float expected = colours[i][c];
          ASSERT_NEAR(back[i][c], expected, 1e-5f * std::max(1.0f, std::fabs(expected)))
              << "colour " << i << " channel " << c << " first direction " << first;
        }
      }
    }
  }
}

// The curves are the standard ones: Rec.709 and sRGB encode and decode at known points, the
// log at its formula, and direction 1 decodes to the linear side.
TEST_F(StreamTransformTest, CurvesFollowTheirFormulas) {
  const std::vector<Rgba> linear = {{0.01f, 0.18f, 1.0f, 1.0f}, {-0.18f, 0.0f, 2.0f, 1.0f}};
  const auto encoded = run(linear, test::rec709_space(), MVLN_TransformDirection_Output);
  EXPECT_NEAR(encoded[0][0], 4.5f * 0.01f, 1e-6f);
  EXPECT_NEAR(encoded[0][1], 1.0992968f * std::pow(0.18f, 0.45f) - 0.0992968f, 2e-6f);
  EXPECT_NEAR(encoded[0][2], 1.0f, 2e-6f);
  EXPECT_NEAR(encoded[1][0], -encoded[0][1], 2e-6f);  // odd-symmetric
  EXPECT_NEAR(encoded[1][2], 1.0992968f * std::pow(2.0f, 0.45f) - 0.0992968f, 4e-6f);

  const auto srgb = run({{0.5f, 0.04f, 0.0f, 1.0f}}, test::srgb_space(), MVLN_TransformDirection_Input);
  EXPECT_NEAR(srgb[0][0], std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1e-6f);
  EXPECT_NEAR(srgb[0][1], 0.04f / 12.92f, 1e-7f);
  EXPECT_EQ(srgb[0][2], 0.0f);

  const auto log = run({{0.18f, 0.001f, 1.0f, 1.0f}}, test::camera_log_space(), MVLN_TransformDirection_Output);
  EXPECT_NEAR(log[0][0], 0.247190f * std::log10(5.555556f * 0.18f + 0.052272f) + 0.385537f, 2e-6f);
  EXPECT_NEAR(log[0][1], 5.367655f * 0.001f + (test::camera_log_space().transform_func.cs_params.log.linear_offset),
              1e-6f);
}

// A space's LUTs: direction 1 looks the colour up in the inverse LUT before the curves, direction
// 0 in the forward LUT after them; here the curves are off and the LUTs swap red and blue
// (forward) and scale by one half (inverse).
TEST_F(StreamTransformTest, TheLutOfEachDirectionApplies) {
  const std::vector<Rgba> forward = test::lattice_of(5, [](float r, float g, float b) { return Rgba{b, g, r, 1}; });
  const std::vector<Rgba> inverse = test::lattice_of(5, [](float r, float g, float b) {
    return Rgba{r / 2, g / 2, b / 2, 1};
  });
  const std::vector<float> forward_data = test::floats_of(forward);
  const std::vector<float> inverse_data = test::floats_of(inverse);
  _MVLN_StreamSpace_ space;
  space.id = "lut_test";
  space.transform_lut.is_identity = false;
  space.transform_lut.forward = {true, 5, 4, forward_data.data()};
  space.transform_lut.inverse = {true, 5, 4, inverse_data.data()};
  const std::vector<Rgba> colours = {{0.1f, 0.3f, 0.9f, 0.25f}, {2.0f, 0.5f, -1.0f, 1.0f}};
  const auto output = run(colours, space, MVLN_TransformDirection_Output);
  EXPECT_NEAR(output[0][0], 0.9f, 1e-6f);
  EXPECT_NEAR(output[0][2], 0.1f, 1e-6f);
  EXPECT_EQ(output[0][3], 0.25f);
  EXPECT_NEAR(output[1][0], 0.0f, 1e-6f);  // the LUT's domain is [0, 1]
  EXPECT_NEAR(output[1][2], 1.0f, 1e-6f);
  const auto input = run(colours, space, MVLN_TransformDirection_Input);
  EXPECT_NEAR(input[0][1], 0.15f, 1e-6f);
}

// Impact mixes the transformed colour with the source; 0, and any direction but 0 and 1, leave
// the source as it is, bit for bit on half floats too.
TEST_F(StreamTransformTest, ImpactAndUnknownDirectionsKeepTheSource) {
  const std::vector<Rgba> colours = {{0.25f, 0.5f, 0.75f, 1.0f}, {0.1f, 2.0f, -0.3f, 0.5f}};
  const _MVLN_StreamSpace_ space = test::srgb_space();
  const auto full = run(colours, space, MVLN_TransformDirection_Input);
  const auto half = run(colours, space, MVLN_TransformDirection_Input, 0.5f);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(half[0][c], 0.5f * (full[0][c] + colours[0][c]), 1e-6f);
  for (const auto& [direction, impact] :
       {std::pair{MVLN_TransformDirection_Input, 0.0f}, std::pair{MVLN_TransformDirection_Profile, 1.0f},
        std::pair{MVLN_TransformDirection(7), 1.0f}}) {
    SCOPED_TRACE(direction);
    const auto source = image(colours.size(), 1, colours, TextureDesc::rgba16float);
    const auto destination = desc(colours.size(), 1, TextureDesc::rgba16float).make(queue());
    StreamTransform(queue(), source, destination, space, direction, impact, true, "").process();
    EXPECT_EQ(stored(*destination), stored(*source));
  }
}

// A half-float source on its way in takes its decoded values from a table per curve setting,
// kept from frame to frame: each space, in any order and again after others, gives what a float
// source of the same values gives, rounded to half floats, on an odd width too.
TEST_F(StreamTransformTest, HalfFloatSourcesDecodeAsFloatSourcesWhateverSpaceCameBefore) {
  std::vector<Rgba> colours = spread(1.5f);
  if (colours.size() % 2 == 0) colours.pop_back();
  for (Rgba& colour : colours) {
    for (float& c : colour) c = shaders::half_to_float(shaders::float_to_half(c));
  }
  const _MVLN_StreamSpace_ spaces[] = {test::rec709_space(), test::camera_log_space(), test::wide_gamut_space(),
                                       test::rec709_space(), test::srgb_space(),       test::camera_log_space()};
  for (const _MVLN_StreamSpace_& space : spaces) {
    SCOPED_TRACE(space.id);
    const auto from_halves = run(colours, space, MVLN_TransformDirection_Input, 1.0f, TextureDesc::rgba16float);
    const auto from_floats = run(colours, space, MVLN_TransformDirection_Input, 1.0f, TextureDesc::rgba32float);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(shaders::float_to_half(from_halves[i][c]), shaders::float_to_half(from_floats[i][c]))
            << "colour " << i << " channel " << c;
      }
    }
  }
}

}  // namespace
}  // namespace morvalen
