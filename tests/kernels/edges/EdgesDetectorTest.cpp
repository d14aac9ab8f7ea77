#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filters/FastBlur.h"
#include "kernels/edges/EdgesDetector.h"
#include "shaders/abi/filters/Convolve2Line.h"
#include "shaders/abi/filters/Resample.h"
#include "shaders/abi/kernels/edges/DerivativeEdges.h"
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

}  // namespace
}  // namespace morvalen
