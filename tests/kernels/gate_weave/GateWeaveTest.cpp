#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "filters/PassKernel.h"
#include "gpu/GpuFixture.h"
#include "kernels/gate_weave/GateWeaveKernel.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/kernels/gate_weave/GateWeave.h"

namespace morvalen {
namespace {

namespace abi = shaders::abi::gate_weave;

struct Rgba {
  float r, g, b, a;
};

constexpr std::size_t side = 64;

class GateWeaveTest : public test::GpuTest {
protected:
  // A black frame with one bright texel at (x, y).
  std::shared_ptr<TextureHolder> spot(std::size_t x, std::size_t y) const {
    std::vector<float> texels(side * side * 4, 0.0f);
    for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 1.0f;
    const std::size_t at = (y * side + x) * 4;
    texels[at] = texels[at + 1] = texels[at + 2] = 1.0f;
    return texture(desc(side, side), test::bytes_of(texels));
  }

  static std::vector<Rgba> texels_of(const TextureHolder& t) {
    const auto bytes = stored(t);
    std::vector<Rgba> result(bytes.size() / sizeof(Rgba));
    std::memcpy(result.data(), bytes.data(), result.size() * sizeof(Rgba));
    return result;
  }

  std::vector<Rgba> weave(const std::shared_ptr<TextureHolder>& source, float scale, float x, float y,
                          float angle) const {
    State state;
    state.gate_weave.scale = scale;
    state.gate_weave.translate_x = x;
    state.gate_weave.translate_y = y;
    state.gate_weave.angle = angle;
    const auto destination = source->get_desc().make(queue());
    GateWeaveKernel(queue(), state, source, destination, true, "").process();
    return texels_of(*destination);
  }
};

// A source of another format is first copied at the destination's description; a source of the
// destination's description is read where it lies.
TEST_F(GateWeaveTest, BindsTheStateValuesAndReadsTheSourceOrACopyOfTheDestinationsDescription) {
  State state;
  state.gate_weave.scale = 0.9f;
  state.gate_weave.translate_x = 0.002f;
  state.gate_weave.translate_y = -0.001f;
  state.gate_weave.angle = 0.01f;
  for (const TextureDesc::PixelFormat format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
    const bool copied = format != TextureDesc::rgba16float;
    SCOPED_TRACE(copied ? "copied" : "read where it lies");
    const auto source = desc(32, 16, format).make(queue());
    const auto destination = desc(32, 16, TextureDesc::rgba16float).make(queue());
    GateWeaveKernel kernel(queue(), state, nullptr, nullptr, true, "");
    mtl::ScopedDispatchTrace trace;
    kernel.process(source, destination);
    const auto records = trace.records(queue());
    ASSERT_EQ(records.size(), copied ? 2u : 1u);
    const auto& weave = records.back();
    if (copied) {
      EXPECT_EQ(records[0].function, "kernel_morvalen_pass");
      EXPECT_EQ(records[0].texture(0)->object, source->get_memory());
      const auto* copy = records[0].texture(1);
      EXPECT_EQ(copy->pixel_format, weave.texture(1)->pixel_format);
      EXPECT_EQ(copy->size.width, 32u);
      EXPECT_EQ(copy->size.height, 16u);
      EXPECT_EQ(weave.texture(abi::source)->object, copy->object);
    } else {
      EXPECT_EQ(weave.texture(abi::source)->object, source->get_memory());
    }
    EXPECT_EQ(weave.function, abi::name);
    EXPECT_EQ(weave.texture(abi::destination)->object, destination->get_memory());
    EXPECT_FLOAT_EQ(weave.buffer(abi::scale)->value<float>(), 0.9f);
    EXPECT_FLOAT_EQ(weave.buffer(abi::translate_x)->value<float>(), 0.002f);
    EXPECT_FLOAT_EQ(weave.buffer(abi::translate_y)->value<float>(), -0.001f);
    EXPECT_FLOAT_EQ(weave.buffer(abi::angle)->value<float>(), 0.01f);
    const auto grid = weave.threadgroups;
    EXPECT_GE(grid.width * weave.threads_per_threadgroup.width, 32u);
    EXPECT_GE(grid.height * weave.threads_per_threadgroup.height, 16u);
  }
}

TEST_F(GateWeaveTest, WithoutMotionTheFrameIsCopiedBitForBit) {
  const auto source = spot(10, 20);
  const auto before = texels_of(*source);
  const auto after = weave(source, 1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(Rgba)), 0);
}

// A single bright texel lands where the offset and the turn take it, and nowhere else.
TEST_F(GateWeaveTest, MovesASingleTexelByTheOffsetAndTheAngle) {
  struct Case {
    const char* name;
    float scale, x, y, angle;
    std::size_t from_x, from_y, to_x, to_y;
  };
  const float pixel = 1.0f / static_cast<float>(side);  // an offset of one texel, in frame heights
  const float quarter = std::numbers::pi_v<float> / 2.0f;
  for (const Case& c : {Case{"three right", 1.0f, 3 * pixel, 0.0f, 0.0f, 40, 32, 43, 32},
                        Case{"two up, one left", 1.0f, -pixel, -2 * pixel, 0.0f, 20, 12, 19, 10},
                        Case{"a quarter turn clockwise", 1.0f, 0.0f, 0.0f, quarter, 40, 32, 31, 40},
                        Case{"a quarter turn back, then moved", 1.0f, 2 * pixel, 0.0f, -quarter, 40, 32, 34, 23},
                        Case{"twice the size about the centre", 0.5f, 0.0f, 0.0f, 0.0f, 36, 36, 40, 40}}) {
    SCOPED_TRACE(c.name);
    const auto result = weave(spot(c.from_x, c.from_y), c.scale, c.x, c.y, c.angle);
    std::size_t brightest = 0;
    for (std::size_t i = 0; i < result.size(); ++i) {
      if (result[i].g > result[brightest].g) brightest = i;
    }
    EXPECT_EQ(brightest % side, c.to_x);
    EXPECT_EQ(brightest / side, c.to_y);
    if (c.scale == 1.0f) {
      // Texel centres map onto texel centres: the texel moves whole.
      EXPECT_NEAR(result[brightest].g, 1.0f, 1e-4f);
      double total = 0.0;
      for (const Rgba& t : result) total += t.g;
      EXPECT_NEAR(total, 1.0, 1e-2);
    }
  }
}

// Half floats are decoded by look-up: the same move lands the same way.
TEST_F(GateWeaveTest, MovesAHalfFloatFrameAlike) {
  const auto half = desc(side, side, TextureDesc::rgba16float).make(queue());
  PassKernel(queue(), spot(20, 30), half, true).process();
  State state;
  state.gate_weave.translate_x = 2.0f / side;
  state.gate_weave.angle = 0.1f;
  const auto moved = half->get_desc().make(queue());
  GateWeaveKernel(queue(), state, half, moved, true, "").process();
  const auto widened = desc(side, side).make(queue());
  PassKernel(queue(), moved, widened, true).process();
  const auto expected = weave(spot(20, 30), 1.0f, 2.0f / side, 0.0f, 0.1f);
  const auto got = texels_of(*widened);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i].g, expected[i].g, 1e-3f) << i;
}

TEST_F(GateWeaveTest, EdgesRepeatBeyondTheFrame) {
  std::vector<float> texels;
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) texels.insert(texels.end(), {0.25f, 0.5f, 0.75f, 1.0f});
  }
  const auto source = texture(desc(side, side), test::bytes_of(texels));
  for (const Rgba& t : weave(source, 1.0f, 0.1f, -0.05f, 0.2f)) {
    EXPECT_NEAR(t.r, 0.25f, 1e-5f);
    EXPECT_NEAR(t.b, 0.75f, 1e-5f);
  }
}

TEST_F(GateWeaveTest, TheSourceMayBeTheDestination) {
  const auto frame = spot(40, 32);
  State state;
  state.gate_weave.translate_x = 3.0f / side;
  GateWeaveKernel(queue(), state, frame, frame, true, "").process();
  const auto result = texels_of(*frame);
  EXPECT_NEAR(result[32 * side + 43].g, 1.0f, 1e-4f);
  EXPECT_NEAR(result[32 * side + 40].g, 0.0f, 1e-4f);
  // Turned and zoomed in place (through a copy) and from a texture of its own: the same bytes.
  const auto turned = spot(40, 32);
  state.gate_weave.scale = 0.9f;
  state.gate_weave.translate_y = -1.5f / side;
  state.gate_weave.angle = 0.2f;
  GateWeaveKernel(queue(), state, turned, turned, true, "").process();
  const auto in_place = texels_of(*turned);
  const auto apart = weave(spot(40, 32), 0.9f, 3.0f / side, -1.5f / side, 0.2f);
  EXPECT_EQ(std::memcmp(in_place.data(), apart.data(), in_place.size() * sizeof(Rgba)), 0);
}

// Frames several blocks wide, with the weave at the extremes of what the function accepts: blocks
// whose source footprint lies partly or wholly beyond the frame read the repeated edge. Alpha is
// not decoded, so a ramp of the column index in alpha shows where each sample was taken: each
// result is the bicubic of the column indexes of its taps, held to the edge columns, and held to
// the range of the two nearest.
TEST_F(GateWeaveTest, FootprintsBeyondTheFrameReadTheRepeatedEdge) {
  struct Case {
    const char* name;
    float scale, x, y, angle;
  };
  const float pi = std::numbers::pi_v<float>;
  const Case cases[] = {{"smallest scale", 0.5f, 0.0f, 0.0f, 0.0f},
                        {"largest scale", 2.0f, 0.0f, 0.0f, 0.0f},
                        {"largest offset right", 1.0f, 0.5f, 0.0f, 0.0f},
                        {"largest offset left", 1.0f, -0.5f, 0.0f, 0.0f},
                        {"largest offset down", 1.0f, 0.0f, 0.5f, 0.0f},
                        {"largest offset up", 1.0f, 0.0f, -0.5f, 0.0f},
                        {"half a turn", 1.0f, 0.0f, 0.0f, pi},
                        {"a turn and an offset", 1.0f, 0.5f, 0.0f, 1.0f},
                        {"every extreme at once", 2.0f, -0.5f, 0.5f, -pi},
                        {"magnified, moved and turned", 0.5f, 0.5f, -0.5f, 0.3f}};
  for (const auto& [width, height] : {std::pair<std::size_t, std::size_t>{400, 64}, {1920, 1080}}) {
    std::vector<float> texels(width * height * 4, 0.5f);
    for (std::size_t i = 0; i < width * height; ++i) texels[4 * i + 3] = static_cast<float>(i % width);
    const auto source = texture(desc(width, height), test::bytes_of(texels));
    const double w = static_cast<double>(width), h = static_cast<double>(height);
    // The bicubic of the clamped column indexes at source column u (texel centres at whole u).
    const auto expected_at = [w](double u) {
      const double i = std::floor(u), t = u - i;
      const double weights[4] = {0.5 * (-t + 2 * t * t - t * t * t), 0.5 * (2 - 5 * t * t + 3 * t * t * t),
                                 0.5 * (t + 4 * t * t - 3 * t * t * t), 0.5 * (-t * t + t * t * t)};
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += weights[k] * std::clamp(i - 1 + k, 0.0, w - 1);
      // Held to the range of the two nearest taps.
      return std::clamp(sum, std::clamp(i, 0.0, w - 1), std::clamp(i + 1, 0.0, w - 1));
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << width << "x" << height << ", " << c.name);
      const auto result = weave(source, c.scale, c.x, c.y, c.angle);
      const double cos_a = std::cos(c.angle), sin_a = std::sin(c.angle);
      std::size_t wrong = 0;
      for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
          // p = c + scale · R(−angle) · (q − c − t), the source position of the texel centre.
          const double dx = x + 0.5 - 0.5 * w - c.x * h, dy = y + 0.5 - 0.5 * h - c.y * h;
          const double u = 0.5 * w + c.scale * (cos_a * dx + sin_a * dy) - 0.5;
          const Rgba& t = result[y * width + x];
          if (!(std::fabs(t.a - expected_at(u)) <= 0.02) || !(std::fabs(t.r - 0.5f) <= 1e-3f)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// Hard edges, as text strokes on a plate: the bicubic would ring below black and above the
// brightest texel; each result is held to the range of its nearest source texels instead, so
// light at or above zero never becomes negative and nothing outshines its neighbours.
TEST_F(GateWeaveTest, HardEdgesDoNotRing) {
  constexpr std::size_t width = 300, height = 90;
  std::vector<float> texels(width * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const bool stroke = (x / 3) % 4 == 0 || (y / 5) % 6 == 0;
      const float v = stroke ? 1.0f : 0.0f;
      float* t = &texels[(y * width + x) * 4];
      t[0] = v;
      t[1] = stroke ? 0.8f : 0.05f;
      t[2] = 1.0f - v;
      t[3] = 1.0f;
    }
  }
  const auto source = texture(desc(width, height), test::bytes_of(texels));
  for (const auto& [scale, x, y, angle] : {std::tuple{0.97f, 0.0031f, -0.0027f, 0.0043f},
                                           std::tuple{1.0f, 0.37f / height, 0.0f, 0.0f},
                                           std::tuple{0.6f, 0.1f, 0.05f, -0.3f}}) {
    SCOPED_TRACE(testing::Message() << scale << " " << x << " " << y << " " << angle);
    float low = INFINITY, high = -INFINITY;
    float low_g = INFINITY, high_g = -INFINITY;
    for (const Rgba& t : weave(source, scale, x, y, angle)) {
      low = std::min({low, t.r, t.b, t.a});
      high = std::max({high, t.r, t.b, t.a});
      low_g = std::min(low_g, t.g);
      high_g = std::max(high_g, t.g);
    }
    EXPECT_GE(low, 0.0f);
    EXPECT_LE(high, 1.0f + 1e-5f);
    EXPECT_GE(low_g, 0.05f - 1e-5f);
    EXPECT_LE(high_g, 0.8f + 1e-5f);
  }
}

// Settings that are not a number leave the frame still; any other value, infinities included, is
// held to what the weave can ask: scale to [0.5, 2], offsets to ±0.5 and the angle to ±π.
TEST_F(GateWeaveTest, SettingsAreHeldAtAnyMagnitude) {
  const auto source = spot(10, 20);
  const float nan = std::nanf("");
  const auto still = weave(source, nan, nan, nan, nan);
  EXPECT_EQ(std::memcmp(still.data(), texels_of(*source).data(), still.size() * sizeof(Rgba)), 0);

  constexpr float inf = std::numeric_limits<float>::infinity();
  const float pi = std::numbers::pi_v<float>;
  struct Case {
    float scale, x, y, angle;  // as given
    float held_scale, held_x, held_y, held_angle;
  };
  for (const Case& c : {Case{inf, inf, -inf, inf, 2.0f, 0.5f, -0.5f, pi},
                        Case{-inf, -inf, inf, -inf, 0.5f, -0.5f, 0.5f, -pi},
                        Case{0.0f, 1e30f, -1e30f, 1e30f, 0.5f, 0.5f, -0.5f, pi},
                        Case{-1.0f, -0.7f, 0.6f, -4.0f, 0.5f, -0.5f, 0.5f, -pi}}) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.x << " " << c.y << " " << c.angle);
    const auto given = weave(source, c.scale, c.x, c.y, c.angle);
    const auto held = weave(source, c.held_scale, c.held_x, c.held_y, c.held_angle);
    EXPECT_EQ(std::memcmp(given.data(), held.data(), given.size() * sizeof(Rgba)), 0);
  }
}

}  // namespace
}  // namespace morvalen
