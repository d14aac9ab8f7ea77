#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "OverlayTesting.h"
#include "kernels/overlay/ClippingColorsKernel.h"
#include "shaders/abi/kernels/overlay/ClippingColors.h"

namespace morvalen::test {
namespace {

namespace contract = shaders::abi::clipping_colors;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

class ClippingColorsKernelTest : public OverlayTest {
protected:
  static std::vector<Texel> run(ClippingColorsKernel& kernel, const std::vector<Texel>& texels) {
    const auto destination = blank(texels.size(), 1);
    kernel.process(frame(texels.size(), 1, texels), destination);
    return texels_of(*destination);
  }
};

// Each colour channel above high goes to 0 and each below low to 1; channels inside [low, high],
// the bounds themselves and NaN stay as they are, and alpha is never marked. An odd number of
// texels leaves the last one alone in its run.
TEST_F(ClippingColorsKernelTest, MarksEachChannelOutsideTheRange) {
  struct Case {
    Texel in;
    Texel out;
  };
  const Case cases[] = {
      {{0.5f, 0.2f, 0.8f, 1}, {0.5f, 0.2f, 0.8f, 1}},    // inside, bounds included
      {{0.81f, 0.5f, 0.5f, 1}, {0, 0.5f, 0.5f, 1}},      // red above
      {{0.5f, 0.19f, 0.5f, 1}, {0.5f, 1, 0.5f, 1}},      // green below
      {{1.5f, 1.2f, 0.9f, 0.5f}, {0, 0, 0, 0.5f}},       // white clipped, alpha kept
      {{-0.1f, 0.1f, 0.0f, 1}, {1, 1, 1, 1}},            // black crushed
      {{0.9f, 0.5f, 0.1f, 2}, {0, 0.5f, 1, 2}},          // one above, one below, alpha above high
      {{nan, 0.5f, 0.5f, 1}, {nan, 0.5f, 0.5f, 1}},      // NaN is neither
      {{0.5f, 0.5f, 0.95f, nan}, {0.5f, 0.5f, 0, nan}},  // blue above, alpha NaN
      {{std::numeric_limits<float>::infinity(), 0.5f, -std::numeric_limits<float>::infinity(), 1}, {0, 0.5f, 1, 1}},
  };
  ClippingColorsKernel kernel(queue(), {0.2f, 0.8f}, nullptr, nullptr, true);
  std::vector<Texel> texels;
  for (const Case& c : cases) texels.push_back(c.in);
  const auto result = run(kernel, texels);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(same_texel(result[i], cases[i].out)) << "case " << i;
  }
}

// Over a ramp of grey and colour values, exactly the texels with a channel outside [low, high]
// change; every other texel passes bit for bit. Frames of 16-bit floats alike.
TEST_F(ClippingColorsKernelTest, ChangesExactlyTheTexelsOutsideTheRange) {
  const float low = 0.1f;
  const float high = 0.9f;
  for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
    SCOPED_TRACE(format);
    std::vector<Texel> texels;
    for (int i = -20; i <= 120; ++i) {
      const float v = i / 100.0f;
      texels.push_back(stored_as({v, v, v, 1}, format));
      texels.push_back(stored_as({0.5f, v, 0.5f, 1}, format));
    }
    texels.push_back(stored_as({0.05f, 0.5f, 0.95f, 1}, format));
    ClippingColorsKernel kernel(queue(), {low, high}, nullptr, nullptr, true);
    const auto destination = blank(texels.size(), 1, format);
    kernel.process(frame(texels.size(), 1, texels, format), destination);
    const auto result = texels_of(*destination);
    for (std::size_t i = 0; i < texels.size(); ++i) {
      const Texel& t = texels[i];
      const bool outside = std::ranges::any_of(t.begin(), t.begin() + 3, [&](float c) { return c < low || c > high; });
      EXPECT_EQ(result[i] != t, outside) << "texel " << i << " of value " << t[1];
    }
    EXPECT_EQ(result.back(), (Texel{1, 0.5f, 0, 1}));
  }
}

// Built without options and never updated, the kernel binds low 0 and high 1; an update is
// bound at the next run.
TEST_F(ClippingColorsKernelTest, BindsItsBoundsAsOptionsSay) {
  ClippingColorsKernel kernel(queue(), nullptr, nullptr, true);
  const mtl::ScopedDispatchTrace trace;
  kernel.process(blank(4, 4), blank(4, 4));
  kernel.update_options({-0.25f, 2.5f});
  kernel.process(blank(4, 4), blank(4, 4));
  const auto records = trace.records(queue());
  ASSERT_EQ(functions_of(records), (std::vector<std::string>{contract::name, contract::name}));
  EXPECT_EQ(records[0].buffer(contract::low)->value<float>(), 0.0f);
  EXPECT_EQ(records[0].buffer(contract::high)->value<float>(), 1.0f);
  EXPECT_EQ(records[1].buffer(contract::low)->value<float>(), -0.25f);
  EXPECT_EQ(records[1].buffer(contract::high)->value<float>(), 2.5f);
}

}  // namespace
}  // namespace morvalen::test
