/*
 * Tests FilmGrainKernel in two parts. The first part checks the sizes it works out before any
 * dispatch: the grain scale factor, the grain texture's description and the softening radius. The
 * second part runs process() on small frames under a mtl::ScopedDispatchTrace and reads back the
 * recorded dispatches. Everything before the last two dispatches is the softening, the second to
 * last generates the grain, and the last lays it over the frame. The tests check each dispatch's
 * function name, its bound textures and buffers, and the grid it covers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GrainTesting.h"
#include "kernels/grain/FilmGrainKernel.h"
#include "kernels/grain/GrainRandom.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/kernels/grain/FilmGrainGenerator.h"
#include "shaders/abi/kernels/grain/FilmGrainResampler.h"

namespace morvalen {
namespace {

namespace generator = shaders::abi::film_grain_generator;
namespace resampler = shaders::abi::film_grain_resampler;

using FilmGrainKernelTest = test::GrainTest;

// A frame only described: rgba8, whose untouched pages cost nothing at any size.
TEST_F(FilmGrainKernelTest, GrainTextureIsTheCanvasInTheDestinationsAspect) {
  // By the expected values, the scale factor is the larger of the two canvas-to-frame ratios. The
  // grain size is the frame size times that factor, with the fraction dropped. For example,
  // 5200×3100 over 3840×2160 gives max(1.354, 1.435) = 1.435 and a width of 3840 × 1.435 ≈ 5511.1,
  // so 5511.
  struct Case {
    float canvas_width, canvas_height;
    std::size_t width, height;
    float scale_factor;
    std::size_t grain_width, grain_height;
  };
  const Case cases[] = {
      {3840, 2160, 1920, 1080, 2.0f, 3840, 2160},
      {3840, 2160, 7680, 4320, 0.5f, 3840, 2160},
      {3840, 2160, 1000, 1000, 3.84f, 3840, 3840},
      {5200, 3100, 3840, 2160, 3100.0f / 2160.0f, 5511, 3100},
      {5200, 3100, 1920, 1080, 3100.0f / 1080.0f, 5511, 3100},
      {2, 2, 1920, 1080, 2.0f / 1080.0f, 3, 2},
      {0.001f, 0.001f, 64, 64, 0.001f / 64, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.canvas_width << "x" << c.canvas_height << " on " << c.width << "x"
                                    << c.height);
    const auto frame = desc(c.width, c.height, TextureDesc::rgba8).make(queue());
    const FilmGrainKernel kernel(queue(), test::grain_state(c.canvas_width, c.canvas_height), frame, frame, true);
    EXPECT_FLOAT_EQ(kernel.get_grain_scale_factor(), c.scale_factor);
    const TextureDesc grain = kernel.make_grain_desc();
    EXPECT_EQ(grain.width, c.grain_width);
    EXPECT_EQ(grain.height, c.grain_height);
    EXPECT_EQ(grain.pixel_format, TextureDesc::rgba16float);
    EXPECT_EQ(grain.mem_flags, MemoryDesc::device_private);
    EXPECT_EQ(grain.type, TextureDesc::type_2d);
  }
}

// The canvas height stays at 3100 on a 1920×1080 frame, so a canvas width of 20000 gives a factor
// of 20000/1920 ≈ 10.42 and a grain of 20000×11250. Only the width is cut to the limit; the height
// keeps its 11250, so the aspect is not kept.
TEST_F(FilmGrainKernelTest, GrainTextureIsClampedToTheDeviceLimitInEachDimensionAlone) {
  struct Case {
    bool small_device;  // a device without the families that allow 16384
    float canvas_width;
    std::size_t grain_width, grain_height;
  };
  const Case cases[] = {
      {false, 20000, 16384, 11250}, {true, 20000, 8192, 8192},      {false, 10000, 10000, 5625},
      {true, 10000, 8192, 5625},    {false, 1.0e30f, 16384, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.canvas_width << (c.small_device ? " on a small device" : ""));
    mtl::DeviceConfig config;
    // With no families the expected limit is 8192 per side, not 16384.
    if (c.small_device) config.families.clear();
    const auto limited = test::attach_device(config);
    // Borrowed from the fixture's cache, so the kernel is built against the limited device rather
    // than the default one.
    const CommandQueueLease limited_queue = cache.borrow_command_queue(limited->registry_id());
    const auto frame = desc(1920, 1080, TextureDesc::rgba8).make(limited_queue.get());
    const FilmGrainKernel kernel(limited_queue.get(), test::grain_state(c.canvas_width, 3100), frame, frame, true);
    const TextureDesc grain = kernel.make_grain_desc();
    EXPECT_EQ(grain.width, c.grain_width);
    EXPECT_EQ(grain.height, c.grain_height);
  }
}

// A default State is used here, not test::grain_state. Halving both frame sides halves the radius
// (1.8128 to 0.9064), and type 1 scales the type 0 radius by 1.2/1.6.
TEST_F(FilmGrainKernelTest, SofteningRadiusFollowsTheGrainSettings) {
  struct Case {
    std::size_t width, height;
    int type;
    float radius;
  };
  const Case cases[] = {
      {3840, 2160, 0, 1.8128f},
      {1920, 1080, 0, 0.9064f},
      {3840, 2160, 1, 1.8128f * 1.2f / 1.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " type " << c.type);
    State state;
    state.grain_options.type = c.type;
    const auto frame = desc(c.width, c.height, TextureDesc::rgba8).make(queue());
    EXPECT_NEAR(FilmGrainKernel(queue(), state, frame, frame, true).get_resolution_radius(), c.radius, 1e-3f);
  }
}

// Small frames and canvases of the default proportions: 96 × 54 under a 260 × 155 canvas is
// the default canvas over a 1080p frame, g ≈ 2.87.
class FilmGrainRunTest : public test::GrainTest {
protected:
  // Distinct source and destination textures let the trace show which one each binding reads.
  std::shared_ptr<TextureHolder> source = flat(96, 54, 0.18f);
  std::shared_ptr<TextureHolder> destination = flat(96, 54, 0.0f);
};

// Each resolution type dispatches its own softening function, and a zero radius leaves a single
// pass in its place.
TEST_F(FilmGrainRunTest, SoftensThenGeneratesThenLaysTheGrainOver) {
  struct Case {
    std::int32_t resolution_type;
    bool zero_radius;
    const char* softening;  // a function the softening dispatches
  };
  const Case cases[] = {
      {0, false, "kernel_convolve_channels"},
      {1, false, "kernel_convolve2_line"},
      {0, true, "kernel_morvalen_pass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.softening);
    State state = test::grain_state(260, 155);
    state.grain_options.resolution_type = states::Grain::ResolutionType{c.resolution_type};
    if (c.zero_radius) {  // the factor at the lower end of an output range reaching 0
      state.grain_options.resolution_factor.range = {0.0f, 16.0f};
      state.grain_options.resolution_factor.value = 100.0f;
    }
    FilmGrainKernel kernel(queue(), state, source, destination, true);
    ASSERT_EQ(kernel.get_resolution_radius() > 0.0f, !c.zero_radius);
    const TextureDesc grain = kernel.make_grain_desc();
    // 96×54 under a 260×155 canvas gives max(260/96 ≈ 2.708, 155/54 ≈ 2.870) ≈ 2.870. That makes
    // 96 × 2.870 ≈ 275.6, so 275 wide, and 54 × 2.870 = 155 high.
    ASSERT_EQ(grain.width, 275u);
    ASSERT_EQ(grain.height, 155u);

    const mtl::ScopedDispatchTrace trace;
    kernel.process();
    const auto records = trace.records();
    // At least one softening dispatch, then the generator and the resampler.
    ASSERT_GE(records.size(), 3u);
    const std::vector<std::string> names = test::functions(records);
    const std::vector<std::string> softening(names.begin(), names.end() - 2);
    if (c.zero_radius) {
      EXPECT_EQ(softening, std::vector<std::string>{"kernel_morvalen_pass"});
    } else {
      // Searched rather than compared whole, since a softening may dispatch more than one
      // function.
      EXPECT_NE(std::ranges::find(softening, c.softening), softening.end());
    }

    const mtl::TracedDispatch& generate = records[records.size() - 2];
    EXPECT_EQ(generate.function, generator::name);
    EXPECT_EQ(generate.texture(generator::source)->object, source->get_memory());
    const mtl::TracedBinding* grain_texture = generate.texture(generator::grain);
    ASSERT_NE(grain_texture, nullptr);
    EXPECT_EQ(grain_texture->size.width, 275u);
    EXPECT_EQ(grain_texture->size.height, 155u);
    EXPECT_TRUE(test::covers(generate, 275, 155));

    const mtl::TracedDispatch& apply = records.back();
    EXPECT_EQ(apply.function, resampler::name);
    EXPECT_EQ(apply.texture(resampler::image)->object, destination->get_memory());
    EXPECT_EQ(apply.texture(resampler::destination)->object, destination->get_memory());
    // The resampler must read the very texture the generator wrote, not just one of the same size.
    EXPECT_EQ(apply.texture(resampler::grain)->object, grain_texture->object);
    EXPECT_TRUE(test::covers(apply, 96, 54));
  }
}

TEST_F(FilmGrainRunTest, DefaultStateBindsTheWorkedValues) {
  FilmGrainKernel kernel(queue(), test::grain_state(260, 155), source, destination, true);
  const mtl::ScopedDispatchTrace trace;
  kernel.process();
  const auto records = trace.records();
  ASSERT_GE(records.size(), 2u);
  // The generator is the second to last dispatch, just before the resampler.
  const mtl::TracedDispatch& generate = records[records.size() - 2];
  EXPECT_EQ(generate.buffer(generator::option_a)->value<std::int32_t>(), 1);
  EXPECT_FLOAT_EQ(generate.buffer(generator::cluster_size)->value<float>(), 1.6f);
  EXPECT_FLOAT_EQ(generate.buffer(generator::scale)->value<float>(), 1.0f);
  EXPECT_EQ(generate.buffer(generator::option_b)->value<std::int32_t>(), 1);
  EXPECT_FLOAT_EQ(generate.buffer(generator::color)->value<float>(), 0.5f);
  EXPECT_FLOAT_EQ(generate.buffer(generator::rotation)->value<float>(), 1.0f);
  const mtl::TracedDispatch& apply = records.back();
  EXPECT_FLOAT_EQ(apply.buffer(resampler::scale)->value<float>(), 1.0f);
  EXPECT_FLOAT_EQ(apply.buffer(resampler::amount)->value<float>(), 0.3408f);
  EXPECT_FLOAT_EQ(apply.buffer(resampler::shadows)->value<float>(), 0.57f);
  EXPECT_FLOAT_EQ(apply.buffer(resampler::midtones)->value<float>(), 0.7775f);
  EXPECT_FLOAT_EQ(apply.buffer(resampler::highlights)->value<float>(), 0.57f);
}

// The generator's scale is held to [0.5, 1.4], so 0.3 becomes 0.5 and 2.0 becomes 1.4. The
// resampler instead gets 1 + (scale − 1)/47 × 1.5 from the unheld value, so 0.3 gives about
// 0.9777. A mono grain binds a colour of 1.0 in place of 0.5.
TEST_F(FilmGrainRunTest, GeneratorTakesTheClampedScaleAndResamplerTheNormalisedOne) {
  struct Case {
    float scale;
    bool colored;
    float generator_scale, resampler_scale, color;
  };
  const Case cases[] = {
      {0.3f, true, 0.5f, 1.0f + (0.3f - 1.0f) / 47.0f * 1.5f, 0.5f},
      {2.0f, true, 1.4f, 1.0f + 1.0f / 47.0f * 1.5f, 0.5f},
      {1.0f, false, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << (c.colored ? " coloured" : " mono"));
    State state = test::grain_state(260, 155);
    state.grain_options.scale.value = c.scale;
    state.grain_options.is_colored = c.colored;
    FilmGrainKernel kernel(queue(), state, source, destination, true);
    const mtl::ScopedDispatchTrace trace;
    kernel.process();
    const auto records = trace.records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_FLOAT_EQ(records[records.size() - 2].buffer(generator::scale)->value<float>(), c.generator_scale);
    EXPECT_FLOAT_EQ(records[records.size() - 2].buffer(generator::color)->value<float>(), c.color);
    EXPECT_FLOAT_EQ(records.back().buffer(resampler::scale)->value<float>(), c.resampler_scale);
  }
}

TEST_F(FilmGrainRunTest, EachFrameBindsTheNextDrawOfTheFilmEngines) {
  // Seeding makes the seeds drawn by the two process() calls comparable with
  // test::reference_draws.
  film_grain_random().seed(42);
  FilmGrainKernel kernel(queue(), test::grain_state(260, 155), source, destination, true);
  const mtl::ScopedDispatchTrace trace;
  kernel.process();
  kernel.process();
  std::vector<float> seeds;
  for (const auto& record : trace.records()) {
    // Only generator dispatches carry a seed; softening dispatches are skipped.
    if (record.function == generator::name) seeds.push_back(record.buffer(generator::seed)->value<float>());
  }
  EXPECT_EQ(seeds, test::reference_draws(42, 2));
}

}  // namespace
}  // namespace morvalen
