#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "filters/FastBlur.h"
#include "kernels/edges/EdgesDetector.h"
#include "shaders/abi/filters/Convolve2Line.h"
#include "shaders/abi/filters/Resample.h"
#include "shaders/abi/kernels/edges/DerivativeEdges.h"
#include "shaders/runtime/FastMath.h"
#include "support/StageTesting.h"

namespace morvalen {
namespace {

namespace contract = shaders::abi::derivative_edges;
namespace line = shaders::abi::convolve2_line;
namespace resample = shaders::abi::resample;

const char* const bilinear = resample::names[resample::bilinear];

using EdgesDetectorTest = test::StageTest;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A w × h image, dark on the left half and bright on the right.
test::Image step_image(std::size_t w, std::size_t h, float dark, float bright) {
  test::Image image(w, h, {dark, dark, dark, 1.0f});
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = w / 2; x < w; ++x) image.at(x, y) = {bright, bright, bright, 1.0f};
  }
  return image;
}

// The first blur's radius falls from 16 at no detail to 1 at full detail; the run blurs the
// source with that radius, derives the edges with the width and the strength, blurs the mask with
// the edge radius and resamples it into the destination.
TEST_F(EdgesDetectorTest, RunsItsPassesWithTheRadiiOfTheDetail) {
  struct Case {
    float details;
    float radius;
  };
  const Case cases[] = {{0.0f, 16.0f}, {0.5f, 8.5f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.details);
    const EdgesDetector::Options options{c.details, 2.0f, 3.0f, 4.0f};
    EdgesDetector detector(queue(), options, nullptr, nullptr, true, "");
    EXPECT_FLOAT_EQ(detector.get_blur_details_radius(), c.radius);

    const auto source = texture_of(step_image(40, 24, 0.1f, 0.9f), TextureDesc::rgba16float);
    const auto destination = desc(20, 12).make(queue());
    mtl::ScopedDispatchTrace trace;
    detector.process(source, destination);
    const auto records = trace.records(queue());

    const FastBlur first(queue(), nullptr, nullptr, c.radius, true);
    const FastBlur second(queue(), nullptr, nullptr, 2.0f, true);
    const auto blurs = test::dispatches_of(records, line::name);
    ASSERT_EQ(blurs.size(), 4u);
    // The blur's samples per side (index 4) tell the radii apart: 12, 7 and 1 for the three
    // details, 2 for the mask's radius.
    EXPECT_EQ(blurs[0].buffer(line::count)->value<int>(), first.get_options().count);
    EXPECT_EQ(blurs[1].buffer(line::count)->value<int>(), first.get_options().count);
    EXPECT_EQ(blurs[2].buffer(line::count)->value<int>(), second.get_options().count);

    const auto derivatives = test::dispatches_of(records, contract::name);
    ASSERT_EQ(derivatives.size(), 1u);
    const mtl::TracedDispatch& derivative = derivatives[0];
    EXPECT_EQ(derivative.buffer(contract::edge_width)->value<float>(), 3.0f);
    EXPECT_EQ(derivative.buffer(contract::edge_strength)->value<float>(), 4.0f);
    // The smoothed and the edge textures have the source's size; the edge texture is half float.
    EXPECT_EQ(derivative.texture(contract::source)->size.width, 40u);
    EXPECT_EQ(derivative.texture(contract::destination)->size.width, 40u);
    EXPECT_EQ(derivative.texture(contract::destination)->pixel_format, mtl::PixelFormat::rgba16_float);

    test::expect_in_order(records, {line::name, contract::name, line::name, bilinear});
    EXPECT_EQ(records.back().function, bilinear);
    EXPECT_TRUE(test::binds(records.back(), resample::destination, *destination));
  }
}

// Across a step of three stops the mask is strong; in an even area it is 0, as it is for any
// width and strength that the function holds to its range.
TEST_F(EdgesDetectorTest, MarksStrongEdgesAndNothingInEvenAreas) {
  const auto source = texture_of(step_image(48, 16, 0.1f, 0.8f));
  const auto destination = desc(48, 16).make(queue());
  EdgesDetector(queue(), {1.0f, 0.0f, 3.0f, 4.0f}, nullptr, nullptr, true, "").process(source, destination);
  const test::Image mask = image_of(*destination);
  EXPECT_GT(mask.at(24, 8).r, 0.9f);
  EXPECT_GT(mask.at(23, 8).r, 0.9f);
  EXPECT_EQ(mask.at(2, 8).r, 0.0f);
  EXPECT_EQ(mask.at(45, 8).r, 0.0f);

  const auto even = texture_of(test::Image(16, 16, {0.5f, 0.2f, 0.7f, 1.0f}));
  for (const float value : {nan, -5.0f, 1e30f}) {
    SCOPED_TRACE(value);
    EdgesDetector(queue(), {0.5f, 2.0f, value, value}, nullptr, nullptr, true, "").process(even, destination);
    for (const test::Rgba& t : image_of(*destination).texels) EXPECT_EQ(t.r, 0.0f);
  }
}

// Options that would give the blurs a negative or undefined radius run as radius 0, and the
// mask stays finite.
TEST_F(EdgesDetectorTest, RadiiOutsideTheirRangeStillGiveAFiniteMask) {
  const auto source = texture_of(step_image(24, 12, 0.0f, 2.0f));
  const auto destination = desc(24, 12).make(queue());
  for (const EdgesDetector::Options& options :
       {EdgesDetector::Options{5.0f, -3.0f, 4.0f, 2.0f}, EdgesDetector::Options{nan, nan, nan, nan}}) {
    EdgesDetector(queue(), options, nullptr, nullptr, true, "").process(source, destination);
    EXPECT_TRUE(test::all_finite(image_of(*destination)));
  }
  EXPECT_THROW(EdgesDetector(queue(), {}, nullptr, nullptr, true, "").process(), std::invalid_argument);
  expect_finite_for_any_value(contract::name, contract::arguments, {source, destination});
}

// The edge function's texels carry the bits of its formula, computed here one texel at a time
// with the same fast log2 and exp2, for every kind of float in the source and for reaches that
// leave the middle of a row unclamped, reach both edges, or pass beyond the row.
TEST_F(EdgesDetectorTest, DerivativeEdgesKeepThePerTexelBits) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float awkward[] = {0.0f,   -0.0f, 1.0f, -1.0f, 0.5f,     1e-40f, 1e30f,
                               -1e30f, inf,   -inf, nan,   65504.0f, 3.75f,  0.3f};
  constexpr std::size_t w = 13, h = 4, n = std::size(awkward);
  test::Image image(w, h);
  for (std::size_t i = 0; i < image.texels.size(); ++i) {
    image.texels[i] = {awkward[i % n], awkward[(3 * i + 1) % n], awkward[(5 * i + 2) % n], awkward[(7 * i + 3) % n]};
  }
  const auto source = texture_of(image);
  const auto destination = desc(w, h).make(queue());
  std::vector<float> stops(w * h);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const float y = test::luminance(image.texels[i]);
    stops[i] = (y > 0.0f ? y : 0.0f) + 1.0f / 256.0f;
  }
  for (std::size_t y = 0; y < h; ++y) shaders::fast::log2(stops.data() + y * w, w);
  const auto stop = [&](std::size_t x, std::size_t y) { return stops[y * w + x]; };
  for (const float width : {2.0f, 6.0f, 30.0f}) {
    SCOPED_TRACE(testing::Message() << "edge width " << width);
    const float strength = 1.5f;
    Function(queue(), contract::name, true, "").execute([&](CommandEncoder& e) {
      e.set(source, contract::source);
      e.set(destination, contract::destination);
      e.set(width, contract::edge_width);
      e.set(strength, contract::edge_strength);
      return CommandEncoder::Size{w, h, 1};
    });
    const auto reach = static_cast<std::size_t>(std::lround(width * 0.5f));
    const float gain = -0.5f * strength * 1.44269504f;
    const test::Image got = image_of(*destination);
    for (std::size_t y = 0; y < h; ++y) {
      std::vector<float> exponents(w);
      for (std::size_t x = 0; x < w; ++x) {
        const float dx = stop(std::min(x + reach, w - 1), y) - stop(x > reach ? x - reach : 0, y);
        const float dy = stop(x, std::min(y + reach, h - 1)) - stop(x, y > reach ? y - reach : 0);
        exponents[x] = gain * std::sqrt(dx * dx + dy * dy);
      }
      shaders::fast::exp2(exponents.data(), w);
      for (std::size_t x = 0; x < w; ++x) {
        const float e = 1.0f - exponents[x];
        const test::Rgba& t = got.at(x, y);
        SCOPED_TRACE(testing::Message() << "texel " << x << ", " << y);
        const bool same = std::bit_cast<std::uint32_t>(t.r) == std::bit_cast<std::uint32_t>(e);
        EXPECT_TRUE(same || (std::isnan(t.r) && std::isnan(e))) << t.r << " against " << e;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(t.g), std::bit_cast<std::uint32_t>(t.r));
        EXPECT_EQ(t.a, 1.0f);
      }
    }
  }
}

}  // namespace
}  // namespace morvalen
