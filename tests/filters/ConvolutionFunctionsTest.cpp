/*
 * Tests the convolution compute functions directly, through `Function` with arguments bound by
 * hand. `PlaneConvolutionTest::run` covers the horizontal and vertical one-plane kernels: edge
 * modes, kernels longer than the plane, empty planes, and arguments that must be refused. Its
 * output buffer starts filled with −1, so any texel left unwritten is visible.
 * `kernel_convolve2_line` is checked separately against `sampled_reference`, a bilinear sum
 * computed in double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "BlurTesting.h"
#include "gpu/Function.h"
#include "shaders/abi/EdgeMode.h"
#include "shaders/abi/filters/Convolve.h"
#include "shaders/abi/filters/Convolve2Line.h"

// The convolution compute functions on their own, dispatched with hand-made arguments.
namespace morvalen {
namespace {

using test::Image;

using ConvolutionFunctionsTest = test::BlurTest;
namespace convolve_abi = shaders::abi::convolve;
namespace line_abi = shaders::abi::convolve2_line;
using enum shaders::abi::MVLN_EdgeMode;

// The arguments of one plane dispatch. The stated size and weight count may disagree with the
// buffers, so that refusals can be tested.
struct PlaneRun {
  std::vector<float> input;
  int width, height;
  std::vector<float> weights;
  int count;
  int edge_mode;
};

class PlaneConvolutionTest : public test::BlurTest {
protected:
  // Runs the function and gives the output plane (or what it held, filled with -1, if the
  // function refused its arguments).
  std::vector<float> run(const char* function, const PlaneRun& r, bool same_buffer = false,
                         std::size_t output_floats = 0, std::optional<CommandEncoder::Size> grid = std::nullopt) {
    // Unless `same_buffer` binds the input as the output too, the output gets `output_floats`
    // floats (or as many as the input), all −1. Negative sizes are raised to 0 before the cast to
    // `size_t`, where they would otherwise wrap to huge grid sizes.
    const auto in = buffer_of(queue(), r.input);
    const auto out =
        same_buffer ? in
                    : buffer_of(queue(), std::vector<float>(output_floats ? output_floats : r.input.size(), -1.0f));
    const auto weights = buffer_of(queue(), r.weights);
    Function f(queue(), function, true, "");
    f.execute([&](CommandEncoder& encoder) {
      encoder.set(in, convolve_abi::input);
      encoder.set(out, convolve_abi::output);
      encoder.set(r.width, convolve_abi::width);
      encoder.set(r.height, convolve_abi::height);
      encoder.set(weights, convolve_abi::weights);
      encoder.set(r.count, convolve_abi::count);
      encoder.set(r.edge_mode, convolve_abi::edge_mode);
      encoder.set(2, convolve_abi::channel);
      return grid.value_or(CommandEncoder::Size{static_cast<std::size_t>(std::max(r.width, 0)),
                                                static_cast<std::size_t>(std::max(r.height, 0)), 1});
    });
    return floats_of(*out);
  }
};

// Weight k applies at offset k − 1: out[x] = 0.1·in[x − 1] + 0.2·in[x] + 0.7·in[x + 1].
TEST_F(PlaneConvolutionTest, EdgeModesAlongRowsAndColumns) {
  struct Case {
    int edge_mode;
    std::vector<float> expected;
  };
  const std::vector<float> line{1, 2, 3, 4};
  // Worked with the clamp row: out[0] = 0.1·1 + 0.2·1 + 0.7·2 = 1.7. Mirror reads in[−1] as in[1]
  // = 2, without repeating the edge, giving 1.8. Zero reads it as 0, giving 1.6. At the right end,
  // clamp gives 0.3 + 0.8 + 0.7·4 = 3.9, mirror uses in[2] = 3 to give 3.2, and zero gives 1.1.
  const Case cases[] = {
      {MVLN_EdgeMode_Clamp, {1.7f, 2.6f, 3.6f, 3.9f}},
      {MVLN_EdgeMode_Mirror, {1.8f, 2.6f, 3.6f, 3.2f}},
      {MVLN_EdgeMode_Zero, {1.6f, 2.6f, 3.6f, 1.1f}},
      {17, {1.7f, 2.6f, 3.6f, 3.9f}},  // other values clamp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge_mode);
    // Two rows (one reversed) for the horizontal pass; its transpose for the vertical pass.
    std::vector<float> rows = line;
    rows.insert(rows.end(), line.rbegin(), line.rend());
    // A 2-wide plane whose row i holds line[i] and line[3 − i], so column 0 is the line and column
    // 1 the reversed line.
    std::vector<float> columns(8);
    for (std::size_t i = 0; i < 4; ++i) {
      columns[2 * i] = line[i];
      columns[2 * i + 1] = line[3 - i];
    }
    const std::vector<float> weights{0.1f, 0.2f, 0.7f};
    const auto horizontal = run("kernel_convolve_horizontal", {rows, 4, 2, weights, 3, c.edge_mode});
    const auto vertical = run("kernel_convolve_vertical", {columns, 2, 4, weights, 3, c.edge_mode});
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(horizontal[i], c.expected[i], 1e-6) << i;
      EXPECT_NEAR(vertical[2 * i], c.expected[i], 1e-6) << i;
    }
    // The reversed line gives the mirrored kernel's result reversed.
    const auto mirrored = run("kernel_convolve_horizontal", {line, 4, 1, {0.7f, 0.2f, 0.1f}, 3, c.edge_mode});
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(horizontal[4 + i], mirrored[3 - i], 1e-6);
  }
}

// Position 0 sums positions −3…3 = 2+1+2+1+2+1+2 = 11. For clamp along a column of 1, 2, y = 0
// reads four 1s (positions −3…0) and three 2s, giving 10.
TEST_F(PlaneConvolutionTest, KernelsLongerThanThePlaneReflectAgainAndAgain) {
  // Mirror over a line of two: ... 1 2 1 2 [1 2] 1 2 1 ...; seven equal weights.
  const std::vector<float> weights(7, 1.0f);
  const auto mirrored = run("kernel_convolve_horizontal", {{1, 2}, 2, 1, weights, 7, MVLN_EdgeMode_Mirror});
  EXPECT_NEAR(mirrored[0], 2 + 1 + 2 + 1 + 2 + 1 + 2, 1e-6);
  EXPECT_NEAR(mirrored[1], 1 + 2 + 1 + 2 + 1 + 2 + 1, 1e-6);
  const auto clamped = run("kernel_convolve_vertical", {{1, 2}, 1, 2, weights, 7, MVLN_EdgeMode_Clamp});
  EXPECT_NEAR(clamped[0], 4 * 1 + 3 * 2, 1e-6);
  EXPECT_NEAR(clamped[1], 3 * 1 + 4 * 2, 1e-6);
}

// A plane of no rows (or no columns) holds nothing, however long its other side is said to be:
// nothing is read, written or allocated for it, whatever the grid.
TEST_F(PlaneConvolutionTest, APlaneWithoutRowsOrColumnsIsLeftAlone) {
  const std::vector<float> plane(16, 1.0f);
  // The other side is as long as `int32` allows, while the grid is forced to 4×4, so threads do
  // run even though the plane is empty.
  const int longest = std::numeric_limits<std::int32_t>::max();
  for (const PlaneRun& r : {PlaneRun{plane, longest, 0, {1.0f}, 1, 0}, PlaneRun{plane, 0, longest, {1.0f}, 1, 0}}) {
    for (const char* function : {"kernel_convolve_horizontal", "kernel_convolve_vertical"}) {
      SCOPED_TRACE(testing::Message() << r.width << " x " << r.height << " in " << function);
      testing::internal::CaptureStderr();
      const auto out = run(function, r, false, 0, CommandEncoder::Size{4, 4, 1});
      EXPECT_EQ(testing::internal::GetCapturedStderr().find("command buffer failed"), std::string::npos);
      EXPECT_EQ(out, std::vector<float>(out.size(), -1.0f));
    }
  }
}

// Each case must print a message and leave all output at −1: two weights claimed but one given, no
// weights, 4×5 = 20 floats from a 16-float buffer, a 15-float output for 16 texels, and a negative
// width.
TEST_F(PlaneConvolutionTest, ArgumentsThatDoNotFitAreRefusedWithoutWriting) {
  const std::vector<float> plane(16, 1.0f);
  struct Case {
    const char* what;
    PlaneRun run;
    bool same_buffer;
    std::size_t output_floats;
  };
  const Case cases[] = {
      {"more weights than the buffer holds", {plane, 4, 4, {1.0f}, 2, 0}, false, 0},
      {"no weights", {plane, 4, 4, {1.0f}, 0, 0}, false, 0},
      {"a plane larger than its buffers", {plane, 4, 5, {1.0f}, 1, 0}, false, 0},
      {"an output buffer too small", {plane, 4, 4, {1.0f}, 1, 0}, false, 15},
      {"a negative size", {plane, -4, 4, {1.0f}, 1, 0}, false, 0},
  };
  for (const Case& c : cases) {
    for (const char* function : {"kernel_convolve_horizontal", "kernel_convolve_vertical"}) {
      SCOPED_TRACE(testing::Message() << c.what << " in " << function);
      testing::internal::CaptureStderr();
      const auto out = run(function, c.run, c.same_buffer, c.output_floats);
      EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
      EXPECT_EQ(out, std::vector<float>(out.size(), -1.0f));
    }
  }
  testing::internal::CaptureStderr();
  // Binding one buffer as both input and output is refused. A weight of 0.5 would have halved
  // every value, so equality with the input shows nothing was written.
  const auto same = run("kernel_convolve_vertical", {plane, 4, 4, {0.5f}, 1, 0}, true);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("different buffers"), std::string::npos);
  EXPECT_EQ(same, plane);
}

// "kernel_convolve2_line" against its definition: weight j times linear samples at ±offset j
// along the direction, clamp-to-edge, computed in double.
Image sampled_reference(const Image& in, const std::vector<float>& weights, const std::vector<float>& offsets, float dx,
                        float dy) {
  const auto linear = [&](double px, double py, int c) {
    const auto axis = [](double p, std::size_t n) {
      const double q = std::clamp(p - 0.5, 0.0, n - 1.0);
      const auto low = static_cast<std::size_t>(q);
      return std::tuple{low, std::min(low + 1, n - 1), q - static_cast<double>(low)};
    };
    const auto [x0, x1, tx] = axis(px, in.width);
    const auto [y0, y1, ty] = axis(py, in.height);
    const double top = in.channel(x0, y0, c) * (1 - tx) + in.channel(x1, y0, c) * tx;
    const double bottom = in.channel(x0, y1, c) * (1 - tx) + in.channel(x1, y1, c) * tx;
    return top * (1 - ty) + bottom * ty;
  };
  Image out(in.width, in.height);
  for (std::size_t y = 0; y < in.height; ++y)
    for (std::size_t x = 0; x < in.width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (std::size_t j = 0; j < weights.size(); ++j)
        for (const double s : {1.0, -1.0})
          for (int c = 0; c < 4; ++c)
            sum[c] += weights[j] * linear(x + 0.5 + s * offsets[j] * dx, y + 0.5 + s * offsets[j] * dy, c);
      out.at(x, y) = {float(sum[0]), float(sum[1]), float(sum[2]), float(sum[3])};
    }
  return out;
}

// Odd sizes, half-float input, a diagonal direction, and offsets up to 900000.25 that can only
// read edge texels.
TEST_F(ConvolutionFunctionsTest, Convolve2LineSumsLinearSamplesAtBothOffsets) {
  std::mt19937 engine(3);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  Image image(37, 29);
  for (auto& t : image.texels) t = {value(engine), value(engine), value(engine), value(engine)};
  const std::vector<float> weights{0.3f, 0.15f, 0.05f};
  // Offsets within the image, and offsets far beyond it, which read only its edge texels.
  const std::vector<float> near_offsets{0.4f, 2.25f, 4.75f};
  const std::vector<float> far_offsets{0.4f, 38.5f, 900000.25f};
  struct Case {
    float dx, dy;
    TextureDesc::PixelFormat format;
    const std::vector<float>& offsets;
  };
  const Case cases[] = {{1, 0, TextureDesc::rgba32float, near_offsets},
                        {0, 1, TextureDesc::rgba32float, near_offsets},
                        {1, 0, TextureDesc::rgba16float, near_offsets},
                        {0, 1, TextureDesc::rgba16float, near_offsets},
                        {0.6f, 0.8f, TextureDesc::rgba32float, near_offsets},
                        {1, 0, TextureDesc::rgba32float, far_offsets},
                        {0, 1, TextureDesc::rgba16float, far_offsets}};
  for (const Case& c : cases) {
    const std::vector<float>& offsets = c.offsets;
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << " format " << c.format << " last offset "
                                    << offsets.back());
    const auto input = texture_of(image, c.format);
    // The reference starts from the texels as the texture stores them, so half-float rounding of
    // the input does not count against the 2e-6 tolerance.
    const Image source = image_of(*input);  // as stored
    const auto output = desc(37, 29).make(queue());
    const auto w = buffer_of(queue(), weights);
    const auto o = buffer_of(queue(), offsets);
    Function f(queue(), "kernel_convolve2_line", true, "");
    f.execute([&](CommandEncoder& encoder) {
      encoder.set(input, line_abi::input);
      encoder.set(output, line_abi::output);
      encoder.set(w, line_abi::weights);
      encoder.set(o, line_abi::offsets);
      encoder.set(3, line_abi::count);
      encoder.set(math::float2{c.dx, c.dy}, line_abi::direction);
      return CommandEncoder::Size{37, 29, 1};
    });
    const Image expected = sampled_reference(source, weights, offsets, c.dx, c.dy);
    const Image got = image_of(*output);
    for (int ch = 0; ch < 4; ++ch) EXPECT_LT(test::max_difference(got, ch, test::plane_of(expected, ch)), 2e-6) << ch;
  }
}

}  // namespace
}  // namespace morvalen
