/*
 * Tests FastBlur, which blurs with two passes of one line convolution, horizontal and then
 * vertical, on a working texture that is shrunk for large radii. It also tests the helper that
 * turns a size into sample weights and offsets. From the radius the tests derive x = radius / sqrt
 * 2, a power-of-two working scale and a sample count, and they check each against fixed numbers.
 * The dispatch traces record which kernels ran and what they bound. Double-precision convolutions
 * from the blur test helpers serve as references for the pixel results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "BlurTesting.h"
#include "filters/FastBlur.h"
#include "shaders/abi/filters/Convolve2Line.h"
#include "shaders/abi/filters/Pass.h"
#include "shaders/abi/filters/Resample.h"

namespace morvalen {
namespace {

using test::Image;

using FastBlurTest = test::BlurTest;
namespace line_abi = shaders::abi::convolve2_line;
namespace pass_abi = shaders::abi::pass;
namespace resample_abi = shaders::abi::resample;

// Radii and sizes that carry no blur: the weight helper throws on them, and set_radius stores them
// as 0.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Size 2 gives sigma 2 · 2 / 3 = 1.3333334 and ceil(2) = 2 samples. Their weights 0.3781798 +
// 0.1218202 sum to 0.5, and their offsets fall between texels.
TEST(FastBlurWeightsTest, WorkedWeightsAndOffsets) {
  std::vector<float> weights{7.0f};
  std::vector<float> offsets{8.0f};
  float sigma = -1.0f;
  int count = -1;
  // The helper returns the same sigma it writes through the out parameter.
  EXPECT_EQ(GenerateGaussShaderKernelWeightsAndOffsets(2.0f, weights, offsets, sigma, count, false, false), sigma);
  EXPECT_FLOAT_EQ(sigma, 1.3333334f);
  ASSERT_EQ(count, 2);
  // The helper appends after the caller's 7.0f and does not replace it, so the new samples sit at
  // indices 1 and 2.
  EXPECT_EQ(weights.size(), 3u) << "appended";
  EXPECT_NEAR(weights[1], 0.3781798f, 1e-7);
  EXPECT_NEAR(weights[2], 0.1218202f, 1e-7);
  EXPECT_NEAR(offsets[1], 0.6015427f, 1e-6);
  EXPECT_NEAR(offsets[2], 2.1968262f, 1e-6);

  // Cleared so that the size-0 case can be compared as whole vectors.
  weights.clear();
  offsets.clear();
  // Size 0 gives one sample at offset 0 with weight 0.5 and sigma 0; it does not throw.
  GenerateGaussShaderKernelWeightsAndOffsets(0.0f, weights, offsets, sigma, count, false, false);
  EXPECT_EQ(sigma, 0.0f);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(weights, std::vector<float>{0.5f});
  EXPECT_EQ(offsets, std::vector<float>{0.0f});

  // The values are 1, 10 / sqrt 2, 24 / sqrt 2 and a fraction. For any valid size the count is
  // ceil(size) and the appended weights sum to 0.5: 7.0710683 gives 8 samples.
  for (const float x : {1.0f, 7.0710683f, 16.970564f, 0.3f}) {
    weights.clear();
    offsets.clear();
    GenerateGaussShaderKernelWeightsAndOffsets(x, weights, offsets, sigma, count, false, false);
    EXPECT_EQ(count, static_cast<int>(std::ceil(x))) << x;
    double sum = 0;
    for (const float w : weights) sum += w;
    EXPECT_NEAR(sum, 0.5, 1e-6) << x;
  }
  // Negative, NaN and infinite sizes are refused with invalid_argument before any count is
  // produced.
  for (const float x : {-1.0f, nan, inf}) {
    EXPECT_THROW(GenerateGaussShaderKernelWeightsAndOffsets(x, weights, offsets, sigma, count, false, false),
                 std::invalid_argument);
  }
}

// x = radius / sqrt 2 is divided by the working scale, and the count is ceil of that. Radius 10
// gives ceil(7.07) = 8. Radius 24 stays at full size with ceil(16.97) = 17, while 25 halves to
// ceil(8.84) = 9. Radius 50 quarters, also to 9. Float max scales by 2^124 to about 11.3, so 12
// samples.
TEST_F(FastBlurTest, RadiusRulesGiveTheWorkingScaleAndSampleCount) {
  struct Case {
    float radius;
    float downscale;
    int count;
    float stored;  // the radius kept
  };
  // Bad radii (negative, NaN, infinite) are stored as 0 and behave like radius 0: one sample at
  // full size.
  const Case cases[] = {
      {10, 1, 8, 10},
      {24, 1, 17, 24},
      {25, 2, 9, 25},
      {50, 4, 9, 50},
      {0, 1, 1, 0},
      {-5, 1, 1, 0},
      {nan, 1, 1, 0},
      {inf, 1, 1, 0},
      {std::numeric_limits<float>::max(), std::ldexp(1.0f, 124), 12, std::numeric_limits<float>::max()}};
  // Built without textures and with radius 100; each set_radius below replaces the options, so the
  // starting radius does not matter.
  FastBlur blur(queue(), nullptr, nullptr, 100.0f, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    blur.set_radius(c.radius);
    EXPECT_EQ(blur.get_options().downscale, c.downscale);
    EXPECT_EQ(blur.get_options().count, c.count);
    // One radius is kept for all four channels.
    EXPECT_EQ(blur.get_radius(), (std::array<float, 4>{c.stored, c.stored, c.stored, c.stored}));
    // The uploaded weight and offset buffers hold exactly count floats, so their lengths follow
    // each radius change.
    EXPECT_EQ(blur.get_options().weights->get_length(), c.count * sizeof(float));
    EXPECT_EQ(blur.get_options().offsets->get_length(), c.count * sizeof(float));
  }
}

// At radius 0 no convolution runs: one pass copy, and the destination bytes equal the source
// bytes.
TEST_F(FastBlurTest, RadiusZeroIsAPassCopy) {
  Image image(9, 7);
  for (std::size_t i = 0; i < image.texels.size(); ++i) image.texels[i] = {float(i), 2.0f, 3.0f, 4.0f};
  const auto source = texture_of(image);
  const auto destination = desc(9, 7).make(queue());
  FastBlur blur(queue(), source, destination, 0.0f, true);
  mtl::ScopedDispatchTrace trace;
  blur.process();
  // Only the pass kernel is dispatched; no line convolution or resampling.
  EXPECT_EQ(test::functions_of(trace.records(queue())), std::vector<std::string>{"kernel_morvalen_pass"});
  EXPECT_EQ(stored(*destination), stored(*source));
}

// At radius 10 the working scale is 1. The texel at (2, 1) lies within the blur's reach of the
// corner, so it tests the clamp-to-edge handling.
TEST_F(FastBlurTest, AnImpulseAtFullSizeMatchesTheDoubleReference) {
  Image image(80, 70, {0.0f, 0.25f, 0.0f, 1.0f});
  image.at(40, 33) = {1.0f, 0.25f, 0.0f, 1.0f};
  image.at(2, 1).b = 1.0f;  // near the corner: clamp-to-edge
  image.at(60, 50).a = 0.0f;
  const auto destination = desc(80, 70).make(queue());
  FastBlur blur(queue(), texture_of(image), destination, 10.0f, true);
  blur.process();
  const Image out = image_of(*destination);

  // Radius 10: x = 10 / sqrt 2, a Gaussian of 4·ceil(x) − 1 = 31 taps with sigma 2x / 3. The
  // horizontal result passes through a half-float texture: 1e-3 of the value, plus the
  // spacing of the smallest halves.
  const std::vector<double> taps = test::gaussian(31, 2.0 * (10.0 / std::sqrt(2.0)) / 3.0);
  // Every channel, alpha included, is blurred and compared with the separable double convolution
  // of its own plane.
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    const test::Plane expected = test::convolve(test::plane_of(image, c), taps);
    for (std::size_t y = 0; y < 70; ++y)
      for (std::size_t x = 0; x < 80; ++x)
        ASSERT_NEAR(out.channel(x, y, c), expected.at(x, y), 1e-3 * std::fabs(expected.at(x, y)) + 1e-7)
            << x << "," << y;
  }
}

// At radius 10 with scale 1, the horizontal pass writes a full-width rgba16_float texture, and the
// vertical pass reads it and writes the destination.
TEST_F(FastBlurTest, PassesBindTheWorkingTextureWeightsAndDirections) {
  const auto source = texture_of(Image(40, 30, {1.0f, 1.0f, 1.0f, 1.0f}));
  const auto destination = desc(40, 30).make(queue());
  FastBlur blur(queue(), source, destination, 10.0f, true);
  mtl::ScopedDispatchTrace trace;
  blur.process();
  const auto records = trace.records(queue());
  ASSERT_EQ(test::functions_of(records), (std::vector<std::string>{"kernel_convolve2_line", "kernel_convolve2_line"}));
  const mtl::TracedDispatch& horizontal = records[0];
  const mtl::TracedDispatch& vertical = records[1];
  // The horizontal pass reads the caller's source directly; no copy comes first at scale 1.
  EXPECT_EQ(horizontal.texture(line_abi::input)->object, source->get_memory());
  const void* low = horizontal.texture(line_abi::output)->object;
  EXPECT_EQ(horizontal.texture(line_abi::output)->pixel_format, mtl::PixelFormat::rgba16_float);
  EXPECT_EQ(horizontal.texture(line_abi::output)->size.width, 40u);
  // The vertical pass reads what the horizontal one wrote.
  EXPECT_EQ(vertical.texture(line_abi::input)->object, low);
  EXPECT_EQ(vertical.texture(line_abi::output)->object, destination->get_memory());
  // Both passes bind the same weight and offset buffers from the options, with count 8 = ceil(10 /
  // sqrt 2).
  for (const mtl::TracedDispatch* pass : {&horizontal, &vertical}) {
    EXPECT_EQ(pass->buffer(line_abi::weights)->object, blur.get_options().weights->get_memory());
    EXPECT_EQ(pass->buffer(line_abi::offsets)->object, blur.get_options().offsets->get_memory());
    EXPECT_EQ(pass->buffer(line_abi::count)->value<int>(), 8);
  }
  // The direction buffer holds two floats (8 bytes): (1, 0) across rows, then (0, 1) down columns.
  EXPECT_EQ(horizontal.buffer(line_abi::direction)->value<shaders::float2>().x, 1.0f);
  EXPECT_EQ(horizontal.buffer(line_abi::direction)->value<shaders::float2>().y, 0.0f);
  EXPECT_EQ(vertical.buffer(line_abi::direction)->value<shaders::float2>().x, 0.0f);
  EXPECT_EQ(vertical.buffer(line_abi::direction)->value<shaders::float2>().y, 1.0f);
  EXPECT_EQ(vertical.buffer(line_abi::direction)->length, 8u);
}

// Radius 40 halves the working size (downscale 2). The sample count is ceil(40 / sqrt 2 / 2) =
// ceil(14.14) = 15, and 4 · 15 − 1 = 59 taps.
TEST_F(FastBlurTest, AnImpulseAtHalfSizeMatchesTheDoubleReference) {
  Image image(160, 140, {0.0f, 0.0f, 0.0f, 0.5f});
  image.at(81, 70).r = 1.0f;
  image.at(3, 130).g = 2.0f;
  const auto destination = desc(160, 140).make(queue());
  FastBlur blur(queue(), texture_of(image), destination, 40.0f, true);
  // Asserted first so that a change of scale fails here rather than as a pixel mismatch.
  ASSERT_EQ(blur.get_options().downscale, 2.0f);
  blur.process();
  const Image out = image_of(*destination);

  // Radius 40: x = 40 / sqrt 2 / 2 on a half-size copy (the pass copy's 2 × 2 means), a
  // Gaussian of 59 taps with sigma 2x / 3 there, and a linear stretch back. Two half-float
  // textures on the way: 2e-3 of the value.
  const double x = 40.0 / std::sqrt(2.0) / 2.0;
  // The reference box-reduces by 2, convolves, then stretches back to 160 × 140, in the same order
  // as the GPU path.
  const std::vector<double> taps = test::gaussian(59, 2.0 * x / 3.0);
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    const test::Plane expected =
        test::stretch(test::convolve(test::box_reduce(test::plane_of(image, c), 2), taps), 160, 140);
    for (std::size_t y = 0; y < 140; ++y)
      for (std::size_t x0 = 0; x0 < 160; ++x0)
        ASSERT_NEAR(out.channel(x0, y, c), expected.at(x0, y), 2e-3 * std::fabs(expected.at(x0, y)) + 1e-7)
            << x0 << "," << y;
  }
}

// On a 1920 × 1080 frame, radius 25 halves the working size to 960 × 540, and radius 50 quarters
// it to 480 × 270. Both give 9 samples. The first copy into the working texture is a pass for 2
// and a bilinear resampling for 4. The last step is always a bilinear stretch back.
TEST_F(FastBlurTest, LargeRadiiRunOnSmallerWorkingTextures) {
  struct Case {
    float radius;
    std::vector<std::string> functions;
    std::size_t width, height;  // of the working textures
  };
  const std::string pass = "kernel_morvalen_pass";
  const std::string bilinear = "kernel_bilinear";
  const std::string line = "kernel_convolve2_line";
  const Case cases[] = {{25, {pass, line, line, bilinear}, 960, 540}, {50, {bilinear, line, line, bilinear}, 480, 270}};
  // The first copy is a pass or a resampling: both read and write their textures at one place.
  static_assert(std::uint32_t{pass_abi::source} == resample_abi::source &&
                std::uint32_t{pass_abi::destination} == resample_abi::destination);
  // Source and destination are created without contents; only the bindings and sizes are checked
  // here.
  const auto source = desc(1920, 1080).make(queue());
  const auto destination = desc(1920, 1080).make(queue());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    FastBlur blur(queue(), source, destination, c.radius, true);
    mtl::ScopedDispatchTrace trace;
    blur.process();
    const auto records = trace.records(queue());
    ASSERT_EQ(test::functions_of(records), c.functions);
    // The pass and resample indices are equal (checked by the static_assert above), so record 0 is
    // read with the pass indices whichever kernel it is.
    const void* work = records[0].texture(pass_abi::destination)->object;
    EXPECT_EQ(records[0].texture(pass_abi::source)->object, source->get_memory());
    // The horizontal pass reads the working texture, and the vertical pass writes back into it.
    // The final resampling then reads that same texture.
    EXPECT_EQ(records[1].texture(line_abi::input)->object, work);
    EXPECT_EQ(records[2].texture(line_abi::output)->object, work);
    EXPECT_EQ(records[3].texture(resample_abi::source)->object, work);
    EXPECT_EQ(records[3].texture(resample_abi::destination)->object, destination->get_memory());
    for (std::size_t i = 1; i < 3; ++i) {
      for (const std::uint32_t t : {line_abi::input, line_abi::output}) {
        EXPECT_EQ(records[i].texture(t)->size.width, c.width);
        EXPECT_EQ(records[i].texture(t)->size.height, c.height);
        EXPECT_EQ(records[i].texture(t)->pixel_format, mtl::PixelFormat::rgba16_float);
      }
      // Count 9 = ceil(25 / sqrt 2 / 2) = ceil(50 / sqrt 2 / 4).
      EXPECT_EQ(records[i].buffer(line_abi::count)->value<int>(), 9);
    }
  }
}

// Radius 1e30 shrinks the working texture to one texel, so every output texel takes the image
// mean. A flat image keeps its values: red 1 and alpha 4 within half-float error.
TEST_F(FastBlurTest, AHugeRadiusKeepsOneWorkingTexelAndTheMean) {
  Image image(6, 4, {1.0f, 2.0f, 3.0f, 4.0f});
  const auto destination = desc(6, 4).make(queue());
  FastBlur blur(queue(), texture_of(image), destination, 1e30f, true);
  blur.process();
  const Image out = image_of(*destination);
  for (const auto& t : out.texels) {
    EXPECT_NEAR(t.r, 1.0f, 1e-3);
    EXPECT_NEAR(t.a, 4.0f, 4e-3);
  }
}

// The blur is built without textures, and process(source, destination) supplies them per run.
// Writing into its own source must give the same bytes as writing elsewhere.
TEST_F(FastBlurTest, InPlaceGivesTheSameAsIntoAnotherTexture) {
  Image image(50, 40, {0.1f, 0.2f, 0.3f, 0.4f});
  image.at(10, 10) = {5.0f, 4.0f, 3.0f, 2.0f};
  image.at(45, 30) = {1.0f, 0.0f, 7.0f, 0.0f};
  FastBlur blur(queue(), nullptr, nullptr, 12.0f, true);
  const auto separate = desc(50, 40).make(queue());
  // A fresh texture of the image is used each time, so the in-place run starts from unblurred
  // data.
  blur.process(texture_of(image), separate);
  const auto shared = texture_of(image);
  blur.process(shared, shared);
  EXPECT_EQ(stored(*shared), stored(*separate));
}

// A missing source or destination makes process throw invalid_argument, both through the
// constructor and through the two-texture overload.
TEST_F(FastBlurTest, MissingTexturesAreRefused) {
  FastBlur blur(queue(), nullptr, desc(8, 8).make(queue()), 5.0f, true);
  EXPECT_THROW(blur.process(), std::invalid_argument);
  EXPECT_THROW(blur.process(desc(8, 8).make(queue()), nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace morvalen
