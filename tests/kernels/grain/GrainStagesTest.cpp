// What the film-grain and scan-grain stages share: the canvas they are built with, what they do
// without one or without textures, repeatable grain from a fixed seed, and the grain's
// statistics on flat frames.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "GrainTesting.h"
#include "kernels/grain/FilmGrainKernel.h"
#include "kernels/grain/GrainRandom.h"
#include "kernels/grain/ScanGrainKernel.h"
#include "mtl/DispatchTrace.h"

namespace morvalen {
namespace {

using test::Pixel;

// Used as invalid canvas sizes and as hostile grain settings.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Frames of 256 × 144 under the default canvas scaled alike (g ≈ 2.87, as at 1080p).
constexpr std::size_t width = 256;
constexpr std::size_t height = 144;
constexpr float canvas_width = 5200.0f * 144 / 1080;
constexpr float canvas_height = 3100.0f * 144 / 1080;

template <typename Stage>
class GrainStagesTest : public test::GrainTest {
protected:
  static GrainRandom& engines() {
    // A film stage draws from the film set and every other stage from the scan set. Seeding the
    // matching set is what makes a run repeatable.
    if constexpr (std::is_same_v<Stage, FilmGrainKernel>) return film_grain_random();
    return scan_grain_random();
  }

  // The stage run once over a flat frame, the grain drawn from `seed`.
  std::vector<Pixel> grained(const State& state, float level, std::uint32_t seed = 1) const {
    const auto source = flat(width, height, level);
    const auto destination = flat(width, height, 0.0f);
    // The seed must be set before the stage is built and run, because the stage takes its grain
    // seed from this set.
    engines().seed(seed);
    Stage(queue(), state, source, destination, true).process();
    return pixels(*destination);
  }
};

using Stages = testing::Types<FilmGrainKernel, ScanGrainKernel>;
TYPED_TEST_SUITE(GrainStagesTest, Stages);

TYPED_TEST(GrainStagesTest, WithoutAUsableCanvasTheSourceIsCopiedAndNothingElseRuns) {
  // A canvas fails if either side is zero, negative, NaN or infinite. Each of these must make
  // `has_canvas` false.
  const float canvases[][2] = {{0, 155}, {260, 0}, {nan, 155}, {260, nan}, {-260, 155}, {inf, 155}, {260, -inf}};
  const auto source = this->flat(96, 54, 0.3f);
  for (const auto& canvas : canvases) {
    SCOPED_TRACE(testing::Message() << canvas[0] << "x" << canvas[1]);
    const auto destination = this->flat(96, 54, 0.0f);
    TypeParam stage(this->queue(), test::grain_state(canvas[0], canvas[1]), source, destination, true);
    EXPECT_FALSE(stage.has_canvas());
    const mtl::ScopedDispatchTrace trace;
    stage.process();
    // The pass function must be the only dispatch, and it does a plain copy. No grain function
    // runs.
    EXPECT_EQ(test::functions(trace.records()), std::vector<std::string>{"kernel_morvalen_pass"});
    // The copy must match the source byte for byte.
    EXPECT_EQ(this->stored(*destination), this->stored(*source));
  }
}

TYPED_TEST(GrainStagesTest, WithoutASourceOrADestinationNothingRuns) {
  const auto frame = this->flat(16, 16, 0.3f);
  const auto before = this->stored(*frame);
  const mtl::ScopedDispatchTrace trace;
  // A null source and a null destination are tried in turn. Neither may dispatch anything, and the
  // frame must stay unchanged.
  TypeParam(this->queue(), test::grain_state(260, 155), nullptr, frame, true).process();
  TypeParam(this->queue(), test::grain_state(260, 155), frame, nullptr, true).process();
  EXPECT_TRUE(trace.records().empty());
  EXPECT_EQ(this->stored(*frame), before);
}

TYPED_TEST(GrainStagesTest, TheCanvasIsTheOneTheStageWasBuiltWith) {
  const auto frame = this->flat(96, 54, 0.3f);
  TypeParam stage(this->queue(), test::grain_state(260, 155), frame, frame, true);
  // A later state with a doubled canvas changes neither the canvas nor the scale factor. Only the
  // canvas given at construction counts.
  stage.update_state(test::grain_state(520, 310));
  EXPECT_EQ(stage.get_canvas_size().width, 260.0f);
  EXPECT_EQ(stage.get_canvas_size().height, 155.0f);
  // 155 / 54 ≈ 2.87, the canvas height over the frame height.
  EXPECT_FLOAT_EQ(stage.get_grain_scale_factor(), 155.0f / 54.0f);
  EXPECT_FLOAT_EQ(TypeParam(this->queue(), test::grain_state(520, 310), frame, frame, true).get_grain_scale_factor(),
                  310.0f / 54.0f);
}

TYPED_TEST(GrainStagesTest, AFixedSeedGivesTheSameGrainAndAnotherSeedOtherGrain) {
  const State state = test::grain_state(canvas_width, canvas_height);
  const std::vector<Pixel> first = this->grained(state, 0.18f, 11);
  const std::vector<Pixel> again = this->grained(state, 0.18f, 11);
  const std::vector<Pixel> other = this->grained(state, 0.18f, 12);
  std::size_t same = 0;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    same += first[i].r == again[i].r && first[i].g == again[i].g && first[i].b == again[i].b;
    // Only red is compared for the other seed.
    differ += first[i].r != other[i].r;
  }
  EXPECT_EQ(same, first.size());
  // The frame has 256 × 144 = 36864 pixels, so more than 33177 of them must change with seed 12.
  EXPECT_GT(differ, first.size() * 9 / 10);
}

TYPED_TEST(GrainStagesTest, TheMeanOfAFlatFrameIsKeptAndNothingIsClipped) {
  const State state = test::grain_state(canvas_width, canvas_height);
  // A level of 4.0 tests values above 1.
  for (const float level : {0.18f, 0.5f, 4.0f}) {
    SCOPED_TRACE(level);
    const std::vector<Pixel> out = this->grained(state, level);
    for (float Pixel::*channel : {&Pixel::r, &Pixel::g, &Pixel::b}) {
      const test::ChannelStats grain = test::stats(out, channel);
      // The mean must stay within 0.2 % of the flat level.
      EXPECT_NEAR(grain.mean / level, 1.0, 0.002);
      // Visible at the defaults, and far from swamping the picture.
      EXPECT_GT(grain.deviation / level, 0.004);
      EXPECT_LT(grain.deviation / level, 0.1);
    }
    EXPECT_EQ(test::stats(out, &Pixel::a).mean, 1.0) << "alpha passes";
    // Above 1 the grain must push some red values higher than the level, which shows the output is
    // not clamped.
    if (level > 1.0f) {
      float highest = 0.0f;
      for (const Pixel& p : out) highest = std::max(highest, p.r);
      EXPECT_GT(highest, level);
    }
  }
}

TYPED_TEST(GrainStagesTest, ChannelsAreCorrelatedByTheColourAndMonoGrainKeepsGreysGrey) {
  struct Case {
    bool colored;
    float color;  // the colour slider, 0 to 100
    double correlation;
  };
  // For coloured grain the expected channel correlation is the colour slider divided by 100. Mono
  // grain must be fully correlated.
  const Case cases[] = {{true, 50, 0.5}, {true, 0, 0.0}, {true, 80, 0.8}, {false, 0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.colored ? "coloured " : "mono ") << c.color);
    State state = test::grain_state(canvas_width, canvas_height);
    state.grain_options.is_colored = c.colored;
    state.grain_options.color.value = c.color;
    const std::vector<Pixel> out = this->grained(state, 0.18f);
    // The tolerance of 0.06 allows for noise in the sample correlation.
    EXPECT_NEAR(test::correlation(out, &Pixel::r, &Pixel::g), c.correlation, 0.06);
    EXPECT_NEAR(test::correlation(out, &Pixel::g, &Pixel::b), c.correlation, 0.06);
    if (!c.colored) {
      for (const Pixel& p : out) {
        // For mono grain, red, green and blue must be equal in every pixel. ASSERT stops the case
        // at the first pixel that breaks this.
        ASSERT_EQ(p.r, p.g);
        ASSERT_EQ(p.g, p.b);
      }
    }
  }
}

TYPED_TEST(GrainStagesTest, AtMidGreyTheMidtonesStrengthSetsTheGrain) {
  // The same grain each time: only the strength differs.
  const auto deviation = [this](float midtones) {
    State state = test::grain_state(canvas_width, canvas_height);
    state.grain_options.midtones.value = midtones;
    // `grained` always uses seed 1 here, so the noise is the same on each call.
    return test::stats(this->grained(state, 0.18f), &Pixel::g).deviation;
  };
  const double standard = deviation(75.0f);  // effective 0.7775, the default
  // The deviation scales in proportion to the effective midtones strength: slider 100 gives 1.0,
  // 75 gives 0.7775 and 50 gives 0.57. The expected ratios are 1.286 and 0.733.
  EXPECT_NEAR(deviation(100.0f) / standard, 1.0 / 0.7775, 0.01);
  EXPECT_NEAR(deviation(50.0f) / standard, 0.57 / 0.7775, 0.01);
}

TYPED_TEST(GrainStagesTest, HostileSettingsGiveFiniteFrames) {
  // Each edit puts one grain option to NaN, an infinity or a huge value.
  const auto edits = std::vector<std::function<void(states::Grain&)>>{
      [](states::Grain& g) { g.cluster_size = nan; },     [](states::Grain& g) { g.cluster_size = -inf; },
      [](states::Grain& g) { g.cluster_size = 1.0e30f; }, [](states::Grain& g) { g.rotation = inf; },
      [](states::Grain& g) { g.scale.value = nan; },      [](states::Grain& g) { g.scale.value = 1.0e30f; },
      [](states::Grain& g) { g.amount.value = 1.0e30f; }, [](states::Grain& g) { g.midtones.value = -1.0e30f; },
      [](states::Grain& g) { g.color.value = nan; },      [](states::Grain& g) { g.resolution_factor.value = nan; },
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    SCOPED_TRACE(i);
    // The state is rebuilt each time, so each run has exactly one hostile option.
    State state = test::grain_state(canvas_width, canvas_height);
    edits[i](state.grain_options);
    for (const Pixel& p : this->grained(state, 0.5f)) {
      // Stops at the first pixel that is not finite and prints its three channels.
      ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) << p.r << " " << p.g << " " << p.b;
    }
  }
}

}  // namespace
}  // namespace morvalen
