/*
 * Checks the GPU resampling kernel by uploading float or half-float textures, running a
 * ResampleKernel from a source into a destination of another size, and reading the result back
 * through the FilterTest helpers. Ramps and constants are checked in every mode against the value
 * a ramp has at each output centre. Hand-worked single rows pin the exact weights of each filter.
 * Random data checks that box averaging keeps the total and that equal sizes copy bit for bit, and
 * a dispatch trace confirms which shader function each mode runs and which textures it binds.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "FilterTesting.h"
#include "filters/PassKernel.h"
#include "filters/ResampleKernel.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/filters/Resample.h"

namespace morvalen {
namespace {

namespace resample_abi = shaders::abi::resample;

// Red ramps along x and green along y with the texel centres (red = x + 0.5, green = y + 0.5);
// blue is 1 everywhere, alpha 2.
std::vector<float> ramps(std::size_t width, std::size_t height) {
  std::vector<float> texels;
  for (std::size_t y = 0; y < height; ++y) {
    // Four floats per texel in row-major order; width 2 and height 1 give {0.5, 0.5, 1, 2, 1.5,
    // 0.5, 1, 2}, so red and green equal their own texel-space coordinate at each centre.
    for (std::size_t x = 0; x < width; ++x) texels.insert(texels.end(), {x + 0.5f, y + 0.5f, 1.0f, 2.0f});
  }
  return texels;
}

class ResampleKernelTest : public test::FilterTest {
protected:
  // Uploads the texels as a float texture, resamples them into a new destination of the output
  // size and returns the destination's floats, four per texel, row by row.
  std::vector<float> resampled(ResampleKernel::Mode mode, std::size_t in_width, std::size_t in_height,
                               const std::vector<float>& texels, std::size_t out_width, std::size_t out_height) {
    const auto source = floats(in_width, in_height, texels);
    const auto destination = desc(out_width, out_height).make(queue());
    ResampleKernel(queue(), source, destination, mode, true).process();
    return contents(*destination);
  }
};

// Bilinear and bicubic reproduce a ramp exactly wherever their taps stay inside the texture,
// for enlargements and for whole-number reductions; box averaging does everywhere for
// whole-number reductions. A constant stays constant everywhere, edges included.
TEST_F(ResampleKernelTest, RampsAndConstantsSurviveEveryMode) {
  struct Case {
    ResampleKernel::Mode mode;
    std::size_t in_width, in_height, out_width, out_height;
  };
  const Case cases[] = {
      {ResampleKernel::bilinear, 16, 8, 8, 4},     {ResampleKernel::bilinear, 16, 8, 4, 2},
      {ResampleKernel::bilinear, 8, 4, 20, 10},    {ResampleKernel::bilinear, 16, 16, 16, 8},
      {ResampleKernel::bicubic, 16, 8, 8, 4},      {ResampleKernel::bicubic, 32, 16, 8, 4},
      {ResampleKernel::bicubic, 8, 4, 20, 10},     {ResampleKernel::bicubic, 8, 8, 24, 8},
      {ResampleKernel::box_average, 16, 8, 8, 4},  {ResampleKernel::box_average, 16, 8, 4, 2},
      {ResampleKernel::box_average, 12, 12, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ": " << c.in_width << "x" << c.in_height << " to "
                                    << c.out_width << "x" << c.out_height);
    const auto out =
        resampled(c.mode, c.in_width, c.in_height, ramps(c.in_width, c.in_height), c.out_width, c.out_height);
    // Input texels per output texel; output centre x + 0.5 lands at (x + 0.5) * sx in input
    // coordinates, where the ramp's value equals that coordinate, so cx and cy are the exact
    // expected red and green.
    const double sx = double(c.in_width) / double(c.out_width);
    const double sy = double(c.in_height) / double(c.out_height);
    // Filter radius in input texels at scale 1; box averaging gets 0, so every centre counts as
    // inside and its ramp is checked everywhere.
    const double support = c.mode == ResampleKernel::bilinear ? 1.0 : c.mode == ResampleKernel::bicubic ? 2.0 : 0.0;
    // Whether the taps around centre `centre` stay inside an axis of `size` texels.
    const auto inside = [&](double centre, double scale, std::size_t size) {
      // The reach widens with the reduction factor but not for enlargements. Bilinear 16 to 8
      // gives 2 - 0.5 = 1.5, so output x = 0 (centre 1.0) is skipped and x = 1 (centre 3.0) is
      // checked; enlarging 8 to 20 gives 0.5, skipping centre 0.2.
      const double reach = support * std::max(1.0, scale) - 0.5;
      return centre >= reach && centre <= double(size) - reach;
    };
    for (std::size_t y = 0; y < c.out_height; ++y) {
      for (std::size_t x = 0; x < c.out_width; ++x) {
        const float* texel = &out[(y * c.out_width + x) * 4];
        const double cx = (x + 0.5) * sx;
        const double cy = (y + 0.5) * sy;
        if (inside(cx, sx, c.in_width)) {
          ASSERT_NEAR(texel[0], cx, 1e-4) << x << "," << y;
        }
        if (inside(cy, sy, c.in_height)) {
          ASSERT_NEAR(texel[1], cy, 1e-4) << x << "," << y;
        }
        // Blue and alpha are constant, so they must hold at every texel, clamped edges included.
        ASSERT_NEAR(texel[2], 1.0f, 1e-6) << x << "," << y;
        ASSERT_NEAR(texel[3], 2.0f, 1e-6) << x << "," << y;
      }
    }
  }
}

// Rows worked by hand: the clamp at the edges, the filters stretched over the footprint of a
// reduction (an impulse at texel 3 of 8 reduced to 4), the exact area of box averaging.
TEST_F(ResampleKernelTest, WorkedRows) {
  struct Case {
    const char* name;
    ResampleKernel::Mode mode;
    std::vector<float> in;
    std::vector<float> out;
  };
  // Only texel 3 is set, so each output of the 8 to 4 reduction shows the weight given to texel 3.
  // Bilinear output 1 centres at input 3.0 with a tent of radius 2: centres 1.5, 2.5, 3.5, 4.5 get
  // 0.25, 0.75, 0.75, 0.25, summing to 2, so texel 3 weighs 0.375; output 2 centres at 5.0 and
  // gives it 0.125.
  const std::vector<float> impulse = {0, 0, 0, 1, 0, 0, 0, 0};
  // Box by 1.5: output 0 covers input [0, 1.5), all of texel 0 and half of texel 1, so (0.5 +
  // 0.75) / 1.5. Bilinear enlargement: output 1 centres at 0.75, between 0.5 and 1.5, giving 0.75;
  // output 0 at 0.25 lies left of the first centre and clamps to 0.5.
  const Case cases[] = {
      {"bilinear enlargement, clamped at the edges",
       ResampleKernel::bilinear,
       {0.5f, 1.5f, 2.5f, 3.5f},
       {0.5f, 0.75f, 1.25f, 1.75f, 2.25f, 2.75f, 3.25f, 3.5f}},
      {"bicubic enlargement bends near the clamped edges",
       ResampleKernel::bicubic,
       {0.5f, 1.5f, 2.5f, 3.5f},
       {0.4296875f, 0.6796875f, 1.2265625f, 1.75f, 2.25f, 2.7734375f, 3.3203125f, 3.5703125f}},
      {"bilinear reduction is a tent over four texels", ResampleKernel::bilinear, impulse, {0, 0.375f, 0.125f, 0}},
      {"bicubic reduction keeps its negative lobes",
       ResampleKernel::bicubic,
       impulse,
       {-0.03515625f, 0.43359375f, 0.11328125f, -0.01171875f}},
      {"box reduction is the mean of each pair", ResampleKernel::box_average, impulse, {0, 0.5f, 0, 0}},
      {"box reduction by 1.5 weighs the shared texel by its area",
       ResampleKernel::box_average,
       {0.5f, 1.5f, 2.5f},
       {1.25f / 1.5f, 3.25f / 1.5f}},
      {"box enlargement repeats texels", ResampleKernel::box_average, {0.5f, 1.5f}, {0.5f, 0.5f, 1.5f, 1.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> texels;
    // Each value fills all four channels of a one-row texture; only channel 0 is compared.
    for (const float v : c.in) texels.insert(texels.end(), {v, v, v, v});
    const auto out = resampled(c.mode, c.in.size(), 1, texels, c.out.size(), 1);
    for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_NEAR(out[i * 4], c.out[i], 1e-6) << i;
  }
}

TEST_F(ResampleKernelTest, BoxAveragingKeepsTheTotalOfAnyReduction) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(0.0f, 4.0f);
  std::vector<float> texels(7 * 5 * 4);
  for (float& v : texels) v = value(random);
  const auto out = resampled(ResampleKernel::box_average, 7, 5, texels, 3, 2);
  double in_total = 0;
  double out_total = 0;
  for (const float v : texels) in_total += v;
  for (const float v : out) out_total += v;
  // Each output is a mean over (7/3) * (5/2) input texels, so the output sum, over all four
  // channels, times that area gives back the input sum; the fixed seed keeps the data repeatable.
  EXPECT_NEAR(out_total * (7.0 / 3.0) * (5.0 / 2.0), in_total, 1e-3);
}

TEST_F(ResampleKernelTest, EqualSizesAreCopiedTexelForTexel) {
  std::mt19937 random(3);
  // Raw half-float storage: 9 * 7 texels of four 2-byte channels.
  std::vector<std::byte> halves(9 * 7 * 8);
  for (auto& b : halves) b = static_cast<std::byte>(random() % 0x7B);  // no NaN or infinity patterns
  const auto source = texture(desc(9, 7, TextureDesc::rgba16float), halves);
  for (const auto mode : {ResampleKernel::bilinear, ResampleKernel::bicubic, ResampleKernel::box_average}) {
    const auto destination = desc(9, 7, TextureDesc::rgba16float).make(queue());
    ResampleKernel(queue(), source, destination, mode, true).process();
    // Byte for byte, so at scale 1 every mode returns each source texel unchanged.
    EXPECT_EQ(stored(*destination), halves) << mode;
  }
}

TEST_F(ResampleKernelTest, ModesNameTheirFunctionsAndOthersAreRefused) {
  const auto source = filled(8, 8, 1.0f);
  const auto destination = desc(4, 4).make(queue());
  struct Case {
    ResampleKernel::Mode mode;
    const char* function;
  };
  for (const Case c :
       {Case{ResampleKernel::bilinear, "kernel_bilinear"}, Case{ResampleKernel::bicubic, "kernel_bicubic"},
        Case{ResampleKernel::box_average, "kernel_box_average"}}) {
    // Built without textures; they go to process instead.
    ResampleKernel kernel(queue(), c.mode, true);
    EXPECT_EQ(kernel.get_name(), c.function);
    mtl::ScopedDispatchTrace trace;
    kernel.process(source, destination);
    // One dispatch per process, with the source and destination bound at the slots the shader ABI
    // names.
    const auto dispatches = trace.records(queue());
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].function, c.function);
    EXPECT_EQ(dispatches[0].texture(resample_abi::source)->object, source->get_memory());
    EXPECT_EQ(dispatches[0].texture(resample_abi::destination)->object, destination->get_memory());
  }
  // The numbers 3 and -1 are not accepted as modes and make the constructor throw.
  EXPECT_THROW(ResampleKernel(queue(), static_cast<ResampleKernel::Mode>(3)), std::invalid_argument);
  EXPECT_THROW(ResampleKernel(queue(), static_cast<ResampleKernel::Mode>(-1)), std::invalid_argument);

  PassKernel pass(queue(), true);
  EXPECT_EQ(pass.get_name(), "kernel_morvalen_pass");
  pass.process(source, destination);
  // The pass kernel fills the 4 by 4 destination from the 8 by 8 source of ones, leaving every
  // channel at 1.
  EXPECT_EQ(contents(*destination), std::vector<float>(4 * 4 * 4, 1.0f));
}

}  // namespace
}  // namespace morvalen
