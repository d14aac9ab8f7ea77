#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>

#include "FilterTesting.h"
#include "filters/MorphKernel.h"
#include "gpu/Kernel.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/filters/Morphology.h"
#include "shaders/runtime/Half.h"

namespace morvalen {
namespace {

using MorphKernelTest = test::FilterTest;
namespace morph_abi = shaders::abi::morphology;

constexpr std::size_t side = 7;

// A 7 × 7 image of `background` with `spot` at (x, y).
std::vector<float> spot_image(float background, float spot, std::size_t x, std::size_t y) {
  std::vector<float> texels(side * side * 4, background);
  for (std::size_t c = 0; c < 4; ++c) texels[(y * side + x) * 4 + c] = spot;
  return texels;
}

TEST_F(MorphKernelTest, ASingleTexelGrowsOrVanishesAsASquare) {
  struct Case {
    const char* name;
    bool dilate;
    std::size_t size, iterations;
    float background, spot;
    std::size_t x, y;
    std::size_t reach;  // the square of texels that take the spot's value: |dx|, |dy| ≤ reach
    bool vanishes;      // erosion of a bright spot: nothing of it is left
  };
  const Case cases[] = {
      {"dilate once", true, 1, 1, 0.0f, 2.5f, 3, 3, 1, false},
      {"dilate twice", true, 1, 2, 0.0f, 2.5f, 3, 3, 2, false},
      {"dilate a wider window", true, 2, 1, 0.0f, 2.5f, 3, 3, 2, false},
      {"dilate at a corner", true, 1, 1, 0.0f, 2.5f, 0, 0, 1, false},
      {"dilate by nothing", true, 0, 3, 0.0f, 2.5f, 3, 3, 0, false},
      {"erode a bright texel", false, 1, 1, 0.0f, 2.5f, 3, 3, 0, true},
      {"erode a dark texel", false, 1, 1, 1.0f, 0.0f, 3, 3, 1, false},
      {"erode a dark texel at the edge", false, 2, 1, 1.0f, 0.0f, 6, 3, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = floats(side, side, spot_image(c.background, c.spot, c.x, c.y));
    const auto destination = desc(side, side).make(queue());
    if (c.dilate) {
      DilateKernel(queue(), source, destination, c.size, c.iterations, true).process();
    } else {
      ErodeKernel(queue(), source, destination, c.size, c.iterations, true).process();
    }
    const auto red = component(*destination, 0);
    for (std::size_t y = 0; y < side; ++y) {
      for (std::size_t x = 0; x < side; ++x) {
        const std::size_t dx = x > c.x ? x - c.x : c.x - x;
        const std::size_t dy = y > c.y ? y - c.y : c.y - y;
        const bool in_square = !c.vanishes && dx <= c.reach && dy <= c.reach;
        EXPECT_EQ(red[y * side + x], in_square ? c.spot : c.background) << x << "," << y;
      }
    }
  }
}

TEST_F(MorphKernelTest, EachIterationIsAHorizontalThenAVerticalPassThroughAHalfFloatTexture) {
  const auto source = filled(5, 3, 1.0f);
  const auto destination = desc(5, 3).make(queue());
  DilateKernel kernel(queue(), source, destination, 2, 2, true);
  mtl::ScopedDispatchTrace trace;
  kernel.process();
  const auto dispatches = trace.records(queue());
  ASSERT_EQ(dispatches.size(), 4u);
  const void* intermediate = dispatches[0].texture(morph_abi::output)->object;
  struct Pass {
    const void* input;
    const void* output;
    std::array<int, 2> direction;
  };
  const Pass passes[] = {{source->get_memory(), intermediate, {1, 0}},
                         {intermediate, destination->get_memory(), {0, 1}},
                         {destination->get_memory(), intermediate, {1, 0}},
                         {intermediate, destination->get_memory(), {0, 1}}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const mtl::TracedDispatch& dispatch = dispatches[i];
    EXPECT_EQ(dispatch.function, "kernel_dilate");
    EXPECT_EQ(dispatch.texture(morph_abi::input)->object, passes[i].input);
    EXPECT_EQ(dispatch.texture(morph_abi::output)->object, passes[i].output);
    EXPECT_EQ(dispatch.buffer(morph_abi::size)->value<int>(), 2);
    EXPECT_EQ((dispatch.buffer(morph_abi::direction)->value<std::array<int, 2>>()), passes[i].direction);
  }
  // The intermediate texture: the destination's size in half floats, whatever the destination's format.
  EXPECT_EQ(dispatches[0].texture(morph_abi::output)->pixel_format, mtl::PixelFormat::rgba16_float);
  EXPECT_EQ(dispatches[0].texture(morph_abi::output)->size.width, 5u);
  EXPECT_EQ(dispatches[0].texture(morph_abi::output)->size.height, 3u);
}

TEST_F(MorphKernelTest, ZeroIterationsWriteNothingAndInPlaceMatchesSeparateTextures) {
  const auto image = spot_image(0.0f, 1.0f, 2, 4);
  const auto destination = filled(side, side, 9.0f);
  ErodeKernel idle(queue(), floats(side, side, image), destination, 1, 0, true);
  mtl::ScopedDispatchTrace trace;
  idle.process();
  EXPECT_TRUE(trace.records(queue()).empty());
  EXPECT_EQ(contents(*destination), std::vector<float>(side * side * 4, 9.0f));

  const auto separate = desc(side, side).make(queue());
  DilateKernel(queue(), floats(side, side, image), separate, 1, 2, true).process();
  const auto frame = floats(side, side, image);
  DilateKernel(queue(), frame, frame, 1, 2, true).process();
  EXPECT_EQ(contents(*frame), contents(*separate));
}

// One pass of the function against the window taken texel by texel with std::max / std::min,
// bit for bit: odd widths leave texels after the vector steps, a window of 41 rows is wider than
// the ring of input rows, and NaN and both zeros test which operand a comparison answers. The
// wide frame is worked in several pieces along its rows and strips across them, the last one
// partial, so windows straddle the pieces' borders. Each frame comes with NaN and without: rows
// without NaN may be combined two outputs at a time, and both zeros must still come out as a
// sweep in order leaves them.
TEST_F(MorphKernelTest, OnePassIsTheWindowsMaximumOrMinimumBitForBit) {
  for (const auto [width, height, with_nan] : {std::array<std::size_t, 3>{37, 45, 1}, std::array<std::size_t, 3>{37, 45, 0},
                                               std::array<std::size_t, 3>{613, 70, 1}, std::array<std::size_t, 3>{613, 70, 0}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + (with_nan ? " with NaN" : " without NaN"));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-2.0f, 2.0f);
    std::vector<float> image(width * height * 4);
    for (float& v : image) v = uniform(random);
    const float specials[] = {0.0f, -0.0f, with_nan ? std::numeric_limits<float>::quiet_NaN() : -0.0f};
    for (std::size_t i = 0; i < image.size(); i += 7) image[i] = specials[i % 3];
    // Without NaN the values are whole numbers, many of them zeros of either sign, so that many
    // windows have both zeros as their extreme.
    if (!with_nan) {
      for (float& v : image) v = std::nearbyint(v);
    }
    const auto source = floats(width, height, image);

    struct Case {
      const char* function;
      int size;
      std::array<int, 2> direction;
    };
    const Case cases[] = {
        {morph_abi::dilate_name, 0, {1, 0}},  {morph_abi::dilate_name, 3, {1, 0}},
        {morph_abi::dilate_name, 3, {0, 1}},  {morph_abi::erode_name, 1, {0, -1}},
        {morph_abi::erode_name, 20, {-1, 0}}, {morph_abi::erode_name, 20, {0, 1}},
        {morph_abi::dilate_name, 40, {0, 1}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.function) + " size " + std::to_string(c.size) + " along " +
                   (c.direction[0] != 0 ? "x" : "y"));
      // Into float texels, and into half floats, which take the result rounded once.
      const auto run = [&](const std::shared_ptr<TextureHolder>& destination) {
        Kernel kernel(queue(), c.function, source, destination, true, "");
        kernel.setup_block = [&](CommandEncoder& encoder) {
          encoder.set(c.size, morph_abi::size);
          encoder.set(math::int2{c.direction[0], c.direction[1]}, morph_abi::direction);
          return CommandEncoder::Size{};
        };
        kernel.process();
      };
      const auto destination = desc(width, height).make(queue());
      run(destination);
      const std::vector<float> result = contents(*destination);
      const auto half_destination = desc(width, height, TextureDesc::rgba16float).make(queue());
      run(half_destination);
      std::vector<std::uint16_t> halves(width * height * 4);
      ASSERT_FALSE(half_destination->get_contents(halves.data(), halves.size() * sizeof(std::uint16_t)));
      const bool dilate = std::string(c.function) == morph_abi::dilate_name;
      const bool along_x = c.direction[0] != 0;
      std::size_t mismatches = 0;
      std::size_t half_mismatches = 0;
      for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
          for (std::size_t ch = 0; ch < 4; ++ch) {
            const auto at = [&](std::int64_t k) {
              const std::int64_t line = along_x ? width : height;
              const std::int64_t p = std::clamp<std::int64_t>((along_x ? x : y) + k, 0, line - 1);
              return image[((along_x ? y : p) * width + (along_x ? p : x)) * 4 + ch];
            };
            float expected = at(-c.size);
            for (std::int64_t k = -c.size + 1; k <= c.size; ++k) {
              expected = dilate ? std::max(expected, at(k)) : std::min(expected, at(k));
            }
            const std::size_t i = (y * width + x) * 4 + ch;
            if (std::bit_cast<std::uint32_t>(result[i]) != std::bit_cast<std::uint32_t>(expected)) ++mismatches;
            if (halves[i] != shaders::float_to_half(expected)) ++half_mismatches;
          }
        }
      }
      EXPECT_EQ(mismatches, 0u);
      EXPECT_EQ(half_mismatches, 0u);
    }
  }
}

TEST_F(MorphKernelTest, SettersApplyToTheNextRunAndTexturesAreNeeded) {
  const auto source = floats(side, side, spot_image(0.0f, 1.0f, 3, 3));
  const auto destination = desc(side, side).make(queue());
  DilateKernel kernel(queue(), 0, 1, true);
  kernel.set_size(3);
  kernel.set_iterations(1);
  kernel.process(source, destination);
  EXPECT_EQ(component(*destination, 0), std::vector<float>(side * side, 1.0f));

  DilateKernel lonely(queue(), 1, 1, true);
  EXPECT_THROW(lonely.process(), std::runtime_error);
}

}  // namespace
}  // namespace morvalen
