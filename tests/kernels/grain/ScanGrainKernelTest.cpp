/*
 * Tests the scan-grain stage through the dispatch trace. It checks the grain size and softening
 * radius the stage derives from the frame size and state. It also checks the values bound to the
 * scan-grain function after the softening pass, and that film and scan stages take their seeds
 * from separate engine sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GrainTesting.h"
#include "kernels/grain/FilmGrainKernel.h"
#include "kernels/grain/GrainRandom.h"
#include "kernels/grain/ScanGrainKernel.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/kernels/grain/FilmGrainGenerator.h"
#include "shaders/abi/kernels/grain/ScanGrain.h"

namespace morvalen {
namespace {

namespace scan = shaders::abi::scan_grain;

using ScanGrainKernelTest = test::GrainTest;

TEST_F(ScanGrainKernelTest, GrainSizeFollowsTheFrameAgainstA1080pReference) {
  struct Case {
    std::size_t width, height;
    float grain_size;
  };
  // The grain size is 2.4 × height / 1080. So 2160 gives 4.8, 540 gives 1.2, and the portrait
  // frame 1920 high gives about 4.27. Width plays no part.
  const Case cases[] = {
      {1920, 1080, 2.4f},
      {3840, 2160, 4.8f},
      {1080, 1920, 2.4f * 1920.0f / 1080.0f},
      {960, 540, 1.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const auto frame = desc(c.width, c.height, TextureDesc::rgba8).make(queue());
    EXPECT_FLOAT_EQ(ScanGrainKernel(queue(), State{}, frame, frame, true).get_grain_size(), c.grain_size);
  }
}

TEST_F(ScanGrainKernelTest, SofteningRadiusIsTheLegacyFormula) {
  const auto frame = desc(3840, 2160, TextureDesc::rgba8).make(queue());
  // 3.575 at 3840 × 2160 with the default state.
  EXPECT_NEAR(ScanGrainKernel(queue(), State{}, frame, frame, true).get_resolution_radius(), 3.575f, 1e-3f);
  State scan_type;
  // Type 1 is set to show that the scan radius ignores it.
  scan_type.grain_options.type = 1;
  EXPECT_NEAR(ScanGrainKernel(queue(), scan_type, frame, frame, true).get_resolution_radius(), 3.575f, 1e-3f)
      << "the type changes the film grain's radius only";
}

class ScanGrainRunTest : public test::GrainTest {
protected:
  // A flat 96 × 54 source at 0.18, and a destination that starts black.
  std::shared_ptr<TextureHolder> source = flat(96, 54, 0.18f);
  std::shared_ptr<TextureHolder> destination = flat(96, 54, 0.0f);
};

TEST_F(ScanGrainRunTest, DefaultStateBindsTheWorkedValuesAfterTheSoftening) {
  ScanGrainKernel kernel(queue(), test::grain_state(260, 155), source, destination, true);
  const mtl::ScopedDispatchTrace trace;
  kernel.process();
  const auto records = trace.records();
  ASSERT_GE(records.size(), 2u);
  const std::vector<std::string> names = test::functions(records);
  // The softening must appear somewhere among the dispatches. The grain function must be the last
  // one.
  EXPECT_NE(std::ranges::find(names, "kernel_convolve_channels"), names.end()) << "optical-resolution softening";
  const mtl::TracedDispatch& grain = records.back();
  EXPECT_EQ(grain.function, scan::name);
  EXPECT_EQ(grain.texture(scan::image)->object, destination->get_memory());
  // Image and destination are the same texture, so the grain reads the softened frame from the
  // destination and writes over it in place.
  EXPECT_EQ(grain.texture(scan::destination)->object, destination->get_memory());
  EXPECT_TRUE(test::covers(grain, 96, 54));
  // 2.4 × 54 / 1080 = 0.12, the grain size scaled to a 54-high frame.
  EXPECT_FLOAT_EQ(grain.buffer(scan::grain_size)->value<float>(), 2.4f * 0.05f);
  EXPECT_FLOAT_EQ(grain.buffer(scan::amount)->value<float>(), 0.1704f);
  EXPECT_FLOAT_EQ(grain.buffer(scan::shadows)->value<float>(), 0.57f);
  EXPECT_FLOAT_EQ(grain.buffer(scan::midtones)->value<float>(), 0.7775f);
  EXPECT_FLOAT_EQ(grain.buffer(scan::highlights)->value<float>(), 0.57f);
  EXPECT_FLOAT_EQ(grain.buffer(scan::cluster_size)->value<float>(), 1.6f);
  EXPECT_EQ(grain.buffer(scan::option_b)->value<std::int32_t>(), 1);
  EXPECT_FLOAT_EQ(grain.buffer(scan::color)->value<float>(), 0.5f);
  EXPECT_FLOAT_EQ(grain.buffer(scan::rotation)->value<float>(), 1.0f);
}

TEST_F(ScanGrainRunTest, AZeroRadiusStillRunsTheSoftening) {
  State state = test::grain_state(260, 155);
  state.grain_options.resolution_factor.range = {0.0f, 16.0f};
  state.grain_options.resolution_factor.value = 100.0f;
  state.grain_options.resolution_type = states::Grain::ResolutionType{1};
  ScanGrainKernel kernel(queue(), state, source, destination, true);
  ASSERT_EQ(kernel.get_resolution_radius(), 0.0f);
  const mtl::ScopedDispatchTrace trace;
  kernel.process();
  // The fast blur of radius 0 copies with the pass function.
  EXPECT_EQ(test::functions(trace.records()), (std::vector<std::string>{"kernel_morvalen_pass", scan::name}));
}

TEST_F(ScanGrainRunTest, FilmAndScanGrainDrawFromTheirOwnEngines) {
  film_grain_random().seed(7);
  scan_grain_random().seed(7);
  // Both stages share the source and destination, and each is run twice, alternating with the
  // other.
  FilmGrainKernel film(queue(), test::grain_state(260, 155), source, destination, true);
  ScanGrainKernel scan_kernel(queue(), test::grain_state(260, 155), source, destination, true);
  const mtl::ScopedDispatchTrace trace;
  film.process();
  scan_kernel.process();
  film.process();
  scan_kernel.process();
  std::vector<float> film_seeds;
  std::vector<float> scan_seeds;
  for (const auto& record : trace.records()) {
    if (record.function == shaders::abi::film_grain_generator::name) {
      film_seeds.push_back(record.buffer(shaders::abi::film_grain_generator::seed)->value<float>());
    }
    if (record.function == scan::name) scan_seeds.push_back(record.buffer(scan::seed)->value<float>());
  }
  // Each stage's two seeds must be the first two draws of its own set, seeded with 7. So neither
  // stage draws from the other's engines, and each run takes exactly one draw.
  EXPECT_EQ(film_seeds, test::reference_draws(7, 2));
  EXPECT_EQ(scan_seeds, test::reference_draws(7, 2));
}

}  // namespace
}  // namespace morvalen
