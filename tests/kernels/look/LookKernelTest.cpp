// What each state-driven look kernel binds, seen through the dispatch trace.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpu/GpuFixture.h"
#include "kernels/look/ColorHeadKernel.h"
#include "kernels/look/FilmCompression.h"
#include "kernels/look/FilmExpandKernel.h"
#include "kernels/look/FilmSaturationKernel.h"
#include "kernels/look/OutputBlendKernel.h"
#include "kernels/look/SourceBoost.h"
#include "kernels/look/VignetteKernel.h"
#include "kernels/look/WBKernel.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/kernels/look/ColorHead.h"
#include "shaders/abi/kernels/look/FilmCompression.h"
#include "shaders/abi/kernels/look/FilmExpand.h"
#include "shaders/abi/kernels/look/FilmSaturation.h"
#include "shaders/abi/kernels/look/OutputBlend.h"
#include "shaders/abi/kernels/look/SourceBoost.h"
#include "shaders/abi/kernels/look/Vignette.h"
#include "shaders/abi/kernels/look/WhiteBalance.h"

namespace morvalen {
namespace {

namespace abi = shaders::abi;

// An expected value at a buffer index: a float, an int, a bool or a centre.
struct Bound {
  // Buffer index in the traced dispatch at which expect_bound looks for the value.
  std::uint32_t index;
  // Chooses how expect_bound reads the binding: a 4-byte float, a 4-byte int32, a 1-byte bool, or
  // an abi::vignette::Centre pair.
  enum class Kind { real, integer, flag, point } kind;
  // Holds the expected value for real, integer and flag, and the x coordinate for point; y is read
  // only for point.
  float x = 0.0f;
  float y = 0.0f;
};

// Each helper packs its value into x. integer converts to float and expect_bound casts it back,
// which is exact for the small whole numbers used here. flag stores 1 or 0, and expect_bound
// compares x != 0 with the bound bool.
Bound real(std::uint32_t index, float value) { return {index, Bound::Kind::real, value}; }
Bound integer(std::uint32_t index, int value) { return {index, Bound::Kind::integer, static_cast<float>(value)}; }
Bound flag(std::uint32_t index, bool value) { return {index, Bound::Kind::flag, value ? 1.0f : 0.0f}; }
Bound point(std::uint32_t index, float x, float y) { return {index, Bound::Kind::point, x, y}; }

using MakeKernel = std::function<std::unique_ptr<Kernel>(const void* queue, const State& state)>;

// Builds the kernel with both texture arguments null, so the textures reach it only through
// process(source, destination) in the case loop; the remaining arguments are the same for every
// kernel type.
template <typename K>
MakeKernel maker() {
  return [](const void* queue, const State& state) {
    return std::make_unique<K>(queue, state, nullptr, nullptr, true, "");
  };
}

// One row of the table. name labels failures through SCOPED_TRACE, settings edits a default State,
// function is the expected compute function name and expected lists the buffers to check; buffers
// not listed go unchecked.
struct Case {
  const char* name;
  MakeKernel make;
  std::function<void(State&)> settings;
  std::string function;
  std::vector<Bound> expected;
};

// Starts from a default-constructed State, so each case's state differs from the defaults only in
// what its settings write.
State with(const std::function<void(State&)>& settings) {
  State state;
  settings(state);
  return state;
}

// Function-local static, built on the first call and reused by each later one.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"white balance: normalised temperature and tint",
       maker<WBKernel>(),
       [](State& s) {
         // Both sliders come out divided by 125 in the expectations: 50 → 0.4 and −25 → −0.2.
         s.input.wb.temperature.value = 50.0f;
         s.input.wb.tint.value = -25.0f;
       },
       abi::white_balance::name,
       {real(abi::white_balance::temperature, 0.4f), real(abi::white_balance::tint, -0.2f)}},
      {"vignette: a centred position binds the frame's centre",
       maker<VignetteKernel>(),
       [](State&) {},
       abi::vignette::name,
       {point(abi::vignette::centre, 0.5f, 0.5f), real(abi::vignette::inner_radius, -0.5f),
        real(abi::vignette::outer_radius, 1.5f), real(abi::vignette::exposure, -0.25f),
        real(abi::vignette::shape, 0.0f), real(abi::vignette::opacity, 1.0f)}},
      {"vignette: position (-1, 1) binds the bottom left corner and the ratio the shape",
       maker<VignetteKernel>(),
       [](State& s) {
         // The expectations map each axis as (coord + 1) / 2, so (−1, 1) becomes centre (0, 1).
         s.vignette_options.position.coord = {-1.0f, 1.0f};
         // Ratio 100 binds shape 1.0, that is ratio / 100; the dragging case below gives −100 →
         // −1.
         s.vignette_options.ratio.value = 100.0f;
         // Size 30 and feather 10 give inner 0.2 and outer 0.4, matching (size − feather) / 100
         // and (size + feather) / 100.
         s.vignette_options.gradient.size.value = 30.0f;
         s.vignette_options.gradient.feather.value = 10.0f;
         // Opacity is a percentage: 40 → 0.4. Exposure is not listed, so it is unchecked here.
         s.vignette_options.opacity.value = 40.0f;
       },
       abi::vignette::name,
       {point(abi::vignette::centre, 0.0f, 1.0f), real(abi::vignette::inner_radius, 0.2f),
        real(abi::vignette::outer_radius, 0.4f), real(abi::vignette::shape, 1.0f), real(abi::vignette::opacity, 0.4f)}},
      {"vignette: the mask view shows -3 stops at full opacity",
       maker<VignetteKernel>(),
       [](State& s) {
         // With the mask view on, exposure binds −3 and opacity binds 1 in place of the 10 set
         // here, while the inner radius keeps its default −0.5.
         s.vignette_options.mask_view.mode = true;
         s.vignette_options.opacity.value = 10.0f;
       },
       abi::vignette::name,
       {real(abi::vignette::inner_radius, -0.5f), real(abi::vignette::exposure, -3.0f),
        real(abi::vignette::opacity, 1.0f)}},
      {"vignette: dragging the centre shows a fixed falloff whatever the sliders",
       maker<VignetteKernel>(),
       [](State& s) {
         // Setting the pair's second member true is what this case calls dragging. Inner 0, outer
         // 0.5, exposure −3 and opacity 1 override size 90, exposure 1.5 and opacity 20. Centre
         // ((0.5 + 1) / 2, (−0.5 + 1) / 2) = (0.75, 0.25) and shape −100 / 100 = −1 still follow
         // the state.
         s.vignette_options.position = {{0.5f, -0.5f}, true};
         s.vignette_options.gradient.size.value = 90.0f;
         s.vignette_options.exposure.value = 1.5f;
         s.vignette_options.opacity.value = 20.0f;
         s.vignette_options.ratio.value = -100.0f;
       },
       abi::vignette::name,
       {point(abi::vignette::centre, 0.75f, 0.25f), real(abi::vignette::inner_radius, 0.0f),
        real(abi::vignette::outer_radius, 0.5f), real(abi::vignette::exposure, -3.0f),
        real(abi::vignette::shape, -1.0f), real(abi::vignette::opacity, 1.0f)}},
      {"colour head: toning off binds no toning whatever the sliders",
       maker<ColorHeadKernel>(),
       [](State& s) {
         // Toning stays at its default off, so the three toning sliders set below must bind 0. The
         // head sliders bind divided by 50 (25 → 0.5, −50 → −1, 10 → 0.2), preserve exposure and
         // opacity bind as percentages, and mode is 0 while preserve_density is false.
         auto& head = s.print_options.color_head;
         head.yellow.value = 25.0f;
         head.magenta.value = -50.0f;
         head.cyan.value = 10.0f;
         head.preserve_exposure.value = 40.0f;
         head.blending.opacity.value = 70.0f;
         s.print_options.toning.shadows.value = 100.0f;
         s.print_options.toning.midtones.value = -100.0f;
         s.print_options.toning.highlights.value = 50.0f;
       },
       abi::color_head::name,
       {real(abi::color_head::yellow, 0.5f), real(abi::color_head::magenta, -1.0f), real(abi::color_head::cyan, 0.2f),
        real(abi::color_head::strength, 1.0f), real(abi::color_head::preserve_exposure, 0.4f),
        real(abi::color_head::shadows, 0.0f), real(abi::color_head::midtones, 0.0f),
        real(abi::color_head::highlights, 0.0f), real(abi::color_head::opacity, 0.7f),
        integer(abi::color_head::mode, 0)}},
      {"colour head: toning on binds the toning sliders; preserved density is mode 2",
       maker<ColorHeadKernel>(),
       [](State& s) {
         // With toning on, shadows and highlights bind at 0.008 per unit (100 → 0.8, 50 → 0.4) but
         // midtones at 0.0065 (−100 → −0.65); preserve_density switches the integer mode to 2.
         s.print_options.toning.enabled = true;
         s.print_options.toning.shadows.value = 100.0f;
         s.print_options.toning.midtones.value = -100.0f;
         s.print_options.toning.highlights.value = 50.0f;
         s.print_options.color_head.preserve_density = true;
       },
       abi::color_head::name,
       {real(abi::color_head::strength, 1.0f), real(abi::color_head::shadows, 0.8f),
        real(abi::color_head::midtones, -0.65f), real(abi::color_head::highlights, 0.4f),
        integer(abi::color_head::mode, 2)}},
      {"film expand: cut values in percent, impact and mode as they are",
       maker<FilmExpandKernel>(),
       [](State& s) {
         // Blacks and whites bind as fractions (5 → 0.05, 95 → 0.95); impact passes unchanged and
         // the Luma blending mode binds as the int32 1.
         s.expand.blacks.value = 5.0f;
         s.expand.whites.value = 95.0f;
         s.expand.value.impact = 0.75f;
         s.expand.value.mode = MVLN_BlendingMode_Luma;
       },
       abi::film_expand::name,
       {real(abi::film_expand::black, 0.05f), real(abi::film_expand::white, 0.95f),
        real(abi::film_expand::impact, 0.75f), integer(abi::film_expand::mode, 1)}},
      {"film saturation: 0 at index 2 whatever the state",
       maker<FilmSaturationKernel>(),
       [](State& s) { s.print_options.saturation.value = 35.0f; },
       abi::film_saturation::name,
       {real(abi::film_saturation::vibrance, 0.0f), real(abi::film_saturation::saturation, 0.35f)}},
      {"source boost: exposure as it is, developer sliders normalised",
       maker<SourceBoost>(),
       [](State& s) {
         // Exposure compensation passes through unscaled, the four developer sliders bind divided
         // by 100, and the enabled switch binds as a one-byte bool.
         s.input.camera.exposure.compensation = -1.25f;
         s.input.developer.enabled = true;
         s.input.developer.contrast.value = 50.0f;
         s.input.developer.midtone_point.value = -25.0f;
         s.input.developer.color_contrast.value = 30.0f;
         s.input.developer.color_boost.value = -40.0f;
       },
       abi::source_boost::name,
       {real(abi::source_boost::exposure, -1.25f), real(abi::source_boost::contrast, 0.5f),
        real(abi::source_boost::midtone_point, -0.25f), real(abi::source_boost::color_contrast, 0.3f),
        real(abi::source_boost::color_boost, -0.4f), flag(abi::source_boost::developer, true)}},
      {"film compression: its record only",
       maker<FilmCompression>(),
       [](State& s) {
         // Impact, white point and colour density bind divided by 100, but range maps 50 to 0.45,
         // so it does not share their scaling.
         s.film_compression.impact.value = 25.0f;
         s.film_compression.range.value = 50.0f;
         s.film_compression.white_point.value = 110.0f;
         s.film_compression.color_density.value = 80.0f;
       },
       abi::film_compression::name,
       {real(abi::film_compression::impact, 0.25f), real(abi::film_compression::range, 0.45f),
        real(abi::film_compression::white_point, 1.1f), real(abi::film_compression::color_density, 0.8f)}},
  };
  return all;
}

class LookKernelTest : public test::GpuTest {
protected:
  // Each call makes a new 4×2 texture, so source and destination in a case are distinct objects
  // whose memory the trace can tell apart.
  std::shared_ptr<TextureHolder> frame() const { return desc(4, 2).make(queue()); }

  // Checks the byte length as well as the value, so a binding of the wrong width fails even when
  // its leading bytes read back equal. A missing binding ends only this helper through ASSERT_NE;
  // the caller goes on to the next Bound.
  static void expect_bound(const mtl::TracedDispatch& record, const Bound& b) {
    const mtl::TracedBinding* binding = record.buffer(b.index);
    ASSERT_NE(binding, nullptr) << "index " << b.index;
    switch (b.kind) {
      case Bound::Kind::real:
        EXPECT_EQ(binding->length, sizeof(float)) << "index " << b.index;
        // EXPECT_FLOAT_EQ allows a difference of up to 4 ULPs, so scaled values such as 50 / 125
        // need not be bit-exact.
        EXPECT_FLOAT_EQ(binding->value<float>(), b.x) << "index " << b.index;
        break;
      case Bound::Kind::integer:
        EXPECT_EQ(binding->length, sizeof(std::int32_t)) << "index " << b.index;
        EXPECT_EQ(binding->value<std::int32_t>(), static_cast<std::int32_t>(b.x)) << "index " << b.index;
        break;
      case Bound::Kind::flag:
        EXPECT_EQ(binding->length, 1u) << "index " << b.index;
        EXPECT_EQ(binding->value<bool>(), b.x != 0.0f) << "index " << b.index;
        break;
      case Bound::Kind::point: {
        const auto centre = binding->value<abi::vignette::Centre>();
        EXPECT_EQ(binding->length, sizeof(abi::vignette::Centre));
        EXPECT_FLOAT_EQ(centre.x, b.x);
        EXPECT_FLOAT_EQ(centre.y, b.y);
        break;
      }
    }
  }
};

// The trace opens after the kernel is built, so the records hold only what process issues on this
// fixture's queue. A failed ASSERT here ends the whole test, leaving the remaining cases
// unchecked.
TEST_F(LookKernelTest, EachKernelBindsItsStateValuesAfterTheTwoTextures) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto source = frame();
    const auto destination = frame();
    const auto kernel = c.make(queue(), with(c.settings));
    mtl::ScopedDispatchTrace trace;
    kernel->process(source, destination);
    const auto records = trace.records(queue());
    // Each kernel must issue exactly one dispatch per process call.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].function, c.function);
    // Texture 0 must be the source and texture 1 the destination, compared by underlying memory;
    // the state values follow at the buffer indices listed in the case.
    EXPECT_EQ(records[0].texture(0)->object, source->get_memory());
    EXPECT_EQ(records[0].texture(1)->object, destination->get_memory());
    for (const Bound& b : c.expected) expect_bound(records[0], b);
  }
}

// The values come from the state given last: the constructor's until update_state.
TEST_F(LookKernelTest, UpdateStateReplacesTheBoundValues) {
  const auto source = frame();
  const auto destination = frame();
  // Here the textures go to the constructor, so process is called without arguments.
  WBKernel kernel(queue(), with([](State& s) { s.input.wb.tint.value = 100.0f; }), source, destination, true, "");
  mtl::ScopedDispatchTrace trace;
  kernel.process();
  // The second state takes effect for the next process: tint 100 → 0.8 on the first dispatch and
  // −50 → −0.4 on the second, both divided by 125.
  kernel.update_state(with([](State& s) { s.input.wb.tint.value = -50.0f; }));
  kernel.process();
  const auto records = trace.records(queue());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_FLOAT_EQ(records[0].buffer(abi::white_balance::tint)->value<float>(), 0.8f);
  EXPECT_FLOAT_EQ(records[1].buffer(abi::white_balance::tint)->value<float>(), -0.4f);
}

TEST_F(LookKernelTest, FilmCompressionReadsNothingButItsRecord) {
  const auto source = frame();
  const auto destination = frame();
  State state;
  FilmCompression kernel(queue(), state, source, destination, true, "");
  mtl::ScopedDispatchTrace trace;
  kernel.process();
  // Copying the state and changing only fields outside film_compression must leave the four bound
  // values byte-for-byte unchanged.
  State other = state;
  other.input.wb.temperature.value = 80.0f;
  other.expand.blacks.value = 20.0f;
  other.print_options.saturation.value = 3.0f;
  other.output.opacity.value = 0.0f;
  kernel.update_state(other);
  kernel.process();
  other.film_compression.impact.value = 10.0f;
  kernel.update_state(other);
  kernel.process();
  const auto records = trace.records(queue());
  ASSERT_EQ(records.size(), 3u);
  // Walks every index from impact to color_density, so it relies on those ABI indices being
  // consecutive.
  for (std::uint32_t index = abi::film_compression::impact; index <= abi::film_compression::color_density; ++index) {
    EXPECT_EQ(records[0].buffer(index)->bytes, records[1].buffer(index)->bytes) << index;
  }
  // The third dispatch shows that update_state reaches this kernel at all: impact 10 binds 0.1.
  EXPECT_FLOAT_EQ(records[2].buffer(abi::film_compression::impact)->value<float>(), 0.1f);
}

TEST_F(LookKernelTest, OutputBlendBindsTheInputGivenLast) {
  const auto input = frame();
  const auto later = frame();
  const auto source = frame();
  const auto destination = frame();
  // This constructor takes the input texture before source and destination; opacity 25 binds 0.25
  // on every dispatch.
  OutputBlendKernel kernel(queue(), with([](State& s) { s.output.opacity.value = 25.0f; }), input, source, destination,
                           true, "");
  mtl::ScopedDispatchTrace trace;
  kernel.process();
  // set_input swaps only the input; source, destination, function and opacity must stay the same
  // across both dispatches.
  kernel.set_input(later);
  kernel.process();
  const auto records = trace.records(queue());
  ASSERT_EQ(records.size(), 2u);
  for (const auto& record : records) {
    EXPECT_EQ(record.function, abi::output_blend::name);
    EXPECT_EQ(record.texture(abi::output_blend::source)->object, source->get_memory());
    EXPECT_EQ(record.texture(abi::output_blend::destination)->object, destination->get_memory());
    EXPECT_FLOAT_EQ(record.buffer(abi::output_blend::opacity)->value<float>(), 0.25f);
  }
  EXPECT_EQ(records[0].texture(abi::output_blend::input)->object, input->get_memory());
  EXPECT_EQ(records[1].texture(abi::output_blend::input)->object, later->get_memory());
}

}  // namespace
}  // namespace morvalen
