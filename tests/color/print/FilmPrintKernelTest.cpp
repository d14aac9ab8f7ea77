#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "color/ColorTesting.h"
#include "color/print/FilmPrintKernel.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/color/FilmPrint.h"
#include "shaders/abi/color/FilmPrintLut.h"

namespace morvalen {
namespace {

namespace bake = shaders::abi::film_print_lut;
namespace apply = shaders::abi::film_print;
using test::Rgba;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct Settings {
  float exposure = 0.0f;
  float tonal_contrast = 0.0f;  // slider value in [−50, 50]
  float color_density = 0.0f;   // slider value in [−100, 100]
  bool emulation = false;
  float print_density = 4.0f;
  std::int32_t model = 200;
};

State state_of(const Settings& s) {
  State state;
  state.print_options.exposure = s.exposure;
  state.print_options.tonal_contrast.value = s.tonal_contrast;
  state.print_options.color_density.value = s.color_density;
  state.print_options.print_film_emulation = s.emulation;
  state.print_options.print_density = s.print_density;
  state.print_options.print_model = MVLN_PrintExposureModel{s.model};
  return state;
}

class FilmPrintKernelTest : public test::ColorTest {
protected:
  // The print LUT the settings bake.
  std::vector<Rgba> baked(const Settings& s) {
    FilmPrintKernel kernel(queue(), state_of(s), nullptr, nullptr, true, "");
    kernel.get_profile()->process();
    return test::texels_of(*kernel.get_profile()->get_print_lut()->get_texture());
  }

  // The print applied to a frame of the colours.
  std::vector<Rgba> printed(const Settings& s, const std::vector<Rgba>& colours,
                            TextureDesc::PixelFormat format = TextureDesc::rgba32float) {
    const auto source = image(colours.size(), 1, colours, format);
    const auto destination = desc(colours.size(), 1, format).make(queue());
    FilmPrintKernel(queue(), state_of(s), source, destination, true, "").process();
    return test::texels_of(*destination);
  }

  // A grey ramp through the lattice's range.
  static std::vector<Rgba> greys() {
    std::vector<Rgba> colours;
    for (int i = 0; i <= 40; ++i) colours.push_back({i / 40.0f, i / 40.0f, i / 40.0f, 1.0f});
    return colours;
  }
};

// s = min(1, ln(500 t + 1)), t = |exposure / 3| + |contrast| + |colour density| (normalised);
// 1 whenever print film emulation is on.
TEST(FilmPrintStrength, FollowsTheSettingsDistanceFromNeutral) {
  const struct {
    Settings settings;
    float strength;
  } cases[] = {
      {{}, 0.0f},
      {{.exposure = -0.003f}, std::log(1.5f)},
      {{.exposure = 0.003f}, std::log(1.5f)},
      {{.exposure = 0.03f}, 1.0f},
      {{.emulation = true}, 1.0f},
      {{.tonal_contrast = -50.0f}, 1.0f},
      {{.color_density = 0.1f}, std::log(1.5f)},
      {{.exposure = inf}, 1.0f},
      {{.exposure = nan}, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.settings.exposure << " " << c.settings.tonal_contrast << " "
                                    << c.settings.color_density << " " << c.settings.emulation);
    EXPECT_NEAR(FilmPrintKernel::get_strength(state_of(c.settings).print_options), c.strength, 1e-4f);
  }
}

// At neutral settings the stage is the identity, bit for bit, and so is its LUT at the lattice.
TEST_F(FilmPrintKernelTest, NeutralSettingsChangeNothing) {
  const std::vector<Rgba> colours = {{0.1f, 0.2f, 0.3f, 0.5f}, {1.5f, -0.25f, 0.75f, 1.0f}, {0, 0, 0, 0}};
  for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
    const auto source = image(colours.size(), 1, colours, format);
    const auto destination = desc(colours.size(), 1, format).make(queue());
    FilmPrintKernel(queue(), State(), source, destination, true, "").process();
    EXPECT_EQ(stored(*destination), stored(*source));
  }
  const std::vector<Rgba> lut = baked({});
  const std::vector<Rgba> identity = test::lattice_of(65, test::identity_of);
  EXPECT_EQ(lut, identity);
}

// More exposure is brighter, in both exposure models, with and without emulation; with
// emulation mid grey stays mid grey and the curve rolls off towards the print's range.
TEST_F(FilmPrintKernelTest, ExposureIsMonotonicAndEmulationKeepsMidGrey) {
  for (const bool emulation : {false, true}) {
    for (const std::int32_t model : {bake::model_printer_light, bake::model_after_print}) {
      SCOPED_TRACE(testing::Message() << "emulation " << emulation << " model " << model);
      std::vector<Rgba> previous;
      for (const float exposure : {-2.0f, -0.5f, -0.01f, 0.0f, 0.01f, 0.5f, 2.0f}) {
        const std::vector<Rgba> out = printed({.exposure = exposure, .emulation = emulation, .model = model}, greys());
        for (std::size_t i = 1; i < out.size(); ++i) ASSERT_GE(out[i][1], out[i - 1][1]) << "ramp at " << i;
        if (!previous.empty()) {
          for (std::size_t i = 1; i < out.size(); ++i) ASSERT_GT(out[i][1], previous[i][1]) << exposure << " at " << i;
        }
        previous = out;
      }
    }
  }
  const std::vector<Rgba> grey = printed({.emulation = true}, {{0.18f, 0.18f, 0.18f, 1.0f}, {1, 1, 1, 1}});
  EXPECT_NEAR(grey[0][0], 0.18f, 2e-3f);
  EXPECT_LT(grey[1][0], 1.0f);  // the shoulder
  EXPECT_GT(grey[1][0], 0.8f);
}

// Small slider moves make small changes: the baked LUT moves by a bounded amount per step of
// each setting, near neutral and away from it.
TEST_F(FilmPrintKernelTest, TheLutIsContinuousInEverySetting) {
  const Settings bases[] = {{}, {.exposure = 0.7f, .tonal_contrast = 20, .color_density = -40, .emulation = true}};
  for (const Settings& base : bases) {
    const std::vector<Rgba> reference = baked(base);
    for (int setting = 0; setting < 4; ++setting) {
      Settings moved = base;
      if (setting == 0) moved.exposure += 1e-3f;
      if (setting == 1) moved.tonal_contrast += 0.1f;
      if (setting == 2) moved.color_density += 0.1f;
      if (setting == 3) moved.print_density += 1e-3f;
      const std::vector<Rgba> lut = baked(moved);
      float largest = 0;
      for (std::size_t k = 0; k < lut.size(); ++k) {
        for (int c = 0; c < 3; ++c) largest = std::max(largest, std::fabs(lut[k][c] - reference[k][c]));
      }
      EXPECT_LT(largest, 6e-3f) << "setting " << setting << " from emulation " << base.emulation;
    }
  }
}

// Whatever the sliders or the state hold (infinities, NaN from a slider whose bounds are
// equal, absurd densities and models), the LUT and the printed frame stay finite.
TEST_F(FilmPrintKernelTest, NoSettingMakesNaNOrInfinity) {
  const Settings cases[] = {
      {.exposure = 1e30f},
      {.exposure = -1e30f, .emulation = true},
      {.exposure = nan, .tonal_contrast = nan, .color_density = nan, .print_density = nan},
      {.tonal_contrast = 1e9f, .color_density = -1e9f, .emulation = true, .print_density = -5.0f},
      {.tonal_contrast = -1e9f, .color_density = 1e9f, .print_density = 1e30f, .model = 100},
      {.exposure = inf, .tonal_contrast = -inf, .emulation = true, .print_density = 0.0f, .model = -7},
  };
  for (const Settings& s : cases) {
    SCOPED_TRACE(testing::Message() << s.exposure << " " << s.tonal_contrast << " " << s.color_density << " "
                                    << s.print_density);
    for (const Rgba& entry : baked(s)) {
      for (float v : entry) ASSERT_TRUE(std::isfinite(v));
    }
    for (const Rgba& texel : printed(s, greys(), TextureDesc::rgba16float)) {
      for (float v : texel) ASSERT_TRUE(std::isfinite(v));
    }
  }
  State equal_bounds = state_of({});
  equal_bounds.print_options.tonal_contrast.min = equal_bounds.print_options.tonal_contrast.max = 0.0f;
  const auto source = image(3, 1, {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}});
  const auto destination = desc(3, 1).make(queue());
  FilmPrintKernel(queue(), equal_bounds, source, destination, true, "").process();
  for (const Rgba& texel : test::texels_of(*destination)) {
    for (float v : texel) EXPECT_TRUE(std::isfinite(v));
  }
}

// The LUT is baked before the first dispatch of the stage and at every update_state; later
// dispatches reuse it. Each bake reads the identity and writes the print LUT, 65³, with the
// settings; the stage binds the print LUT and the strength.
TEST_F(FilmPrintKernelTest, BakesBeforeTheFirstRunAndAtEveryUpdate) {
  const auto source = image(2, 2, std::vector<Rgba>(4, Rgba{0.5f, 0.5f, 0.5f, 1}));
  const auto destination = desc(2, 2).make(queue());
  mtl::ScopedDispatchTrace trace;
  FilmPrintKernel kernel(queue(), state_of({.exposure = 0.5f}), source, destination, true, "");
  const std::size_t identities = trace.records(queue()).size();
  kernel.process();
  kernel.process();
  kernel.update_state(state_of({.exposure = -1.0f, .tonal_contrast = 10, .emulation = true, .model = 100}));
  kernel.process();
  auto records = trace.records(queue());
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(identities));
  std::vector<std::string> order;
  for (const auto& r : records) order.push_back(r.function);
  EXPECT_EQ(order, (std::vector<std::string>{bake::name, apply::name, apply::name, bake::name, apply::name}));

  const mtl::TracedDispatch& first_bake = records[0];
  EXPECT_EQ(first_bake.buffer(bake::exposure)->value<float>(), 0.5f);
  EXPECT_EQ(first_bake.texture(bake::target)->size.depth, 65u);
  EXPECT_EQ(first_bake.threadgroups.depth, 65u);
  const mtl::TracedDispatch& second_bake = records[3];
  EXPECT_EQ(second_bake.buffer(bake::exposure)->value<float>(), -1.0f);
  EXPECT_TRUE(second_bake.buffer(bake::print_film_emulation)->value<bool>());
  EXPECT_FLOAT_EQ(second_bake.buffer(bake::tonal_contrast)->value<float>(), 0.1f);
  EXPECT_EQ(second_bake.buffer(bake::print_density)->value<float>(), 4.0f);
  EXPECT_EQ(second_bake.buffer(bake::color_density)->value<float>(), 0.0f);
  EXPECT_EQ(second_bake.buffer(bake::print_model)->value<std::int32_t>(), 100);
  const mtl::TracedDispatch& run = records[4];
  EXPECT_EQ(run.texture(apply::lut)->object, first_bake.texture(bake::target)->object);
  EXPECT_EQ(run.buffer(apply::strength)->value<float>(), 1.0f);
  EXPECT_EQ(records[1].buffer(apply::strength)->value<float>(), 1.0f);
}

// A kernel refreshed right after construction, as a pipeline built for one frame is, bakes once:
// the refresh's bake already holds the settings the first run would bake again.
TEST_F(FilmPrintKernelTest, AnUpdateBeforeTheFirstRunLeavesNothingToBake) {
  const auto source = image(2, 2, std::vector<Rgba>(4, Rgba{0.5f, 0.5f, 0.5f, 1}));
  const auto destination = desc(2, 2).make(queue());
  const State state = state_of({.exposure = 0.5f});
  mtl::ScopedDispatchTrace trace;
  FilmPrintKernel kernel(queue(), state, source, destination, true, "");
  const std::size_t identities = trace.records(queue()).size();
  kernel.update_state(state);
  kernel.process();
  kernel.process();
  auto records = trace.records(queue());
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(identities));
  std::vector<std::string> order;
  for (const auto& r : records) order.push_back(r.function);
  EXPECT_EQ(order, (std::vector<std::string>{bake::name, apply::name, apply::name}));
  EXPECT_EQ(records[0].buffer(bake::exposure)->value<float>(), 0.5f);
}

}  // namespace
}  // namespace morvalen
