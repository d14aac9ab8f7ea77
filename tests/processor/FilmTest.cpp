// A whole frame through the frame filter: the dispatches of the film-look and post chains, the
// working textures, an empty chain, a render's pixels, and what a failing stage leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "processor/Film.h"
#include "shaders/abi/color/FilmPrint.h"
#include "shaders/abi/color/FilmPrintLut.h"
#include "shaders/abi/color/LutIdentity.h"
#include "shaders/abi/filters/Pass.h"
#include "shaders/abi/kernels/gate_weave/GateWeave.h"
#include "shaders/abi/kernels/look/ColorHead.h"
#include "shaders/abi/kernels/look/FilmSaturation.h"
#include "shaders/abi/kernels/look/OutputBlend.h"
#include "shaders/abi/kernels/overlay/ClippingColors.h"
#include "support/ChainTesting.h"
#include "support/PipelineStates.h"
#include "support/StageTesting.h"

namespace morvalen {
namespace {

namespace abi = shaders::abi;
using test::Image;
using test::Rgba;

// A stage that fails while the chain runs.
class FailingKernel : public Kernel {
public:
  explicit FailingKernel(const void* queue) : Kernel(queue, abi::pass::name, nullptr, nullptr, true, "") {}
  void process(const std::shared_ptr<TextureHolder>&, const std::shared_ptr<TextureHolder>&) override {
    throw std::runtime_error("stage failed");
  }
};

class FilmTest : public test::StageTest {
protected:
  // A frame of varied, mid-range colours.
  static Image frame(std::size_t width, std::size_t height) {
    Image image(width, height);
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < width; ++x) {
        image.at(x, y) = {0.1f + 0.8f * static_cast<float>(x) / static_cast<float>(width), 0.3f + 0.05f * (y % 5),
                          0.7f - 0.6f * static_cast<float>(y) / static_cast<float>(height), 1.0f};
      }
    }
    return image;
  }

  std::shared_ptr<processor::Film> film(const State& state, const std::shared_ptr<TextureHolder>& source,
                                        const std::shared_ptr<TextureHolder>& destination) const {
    return std::make_shared<processor::Film>(queue(), state, false, source, destination, processor::OverlaySettings{},
                                             true, "");
  }

  static const void* written_by(const mtl::TracedDispatch& dispatch) {
    return dispatch.texture(1) ? dispatch.texture(1)->object : nullptr;
  }
  static const void* read_by(const mtl::TracedDispatch& dispatch) {
    return dispatch.texture(0) ? dispatch.texture(0)->object : nullptr;
  }
};

// The default look with both effects and the clipping monitor on: the print LUT is baked once,
// the look's stages read the source once and then work in one working texture, and the post
// chain writes the destination directly, with no copy at the end.
TEST_F(FilmTest, RunsTheDefaultLookInOneWorkingTextureAndWritesTheDestinationDirectly) {
  State state = test::suite_default_state();
  state.output.clipping_colors.enabled = true;
  state.output.clipping_colors.low = 0.05f;
  state.output.clipping_colors.high = 0.9f;
  state.gate_weave.translate_x = 0.01f;
  const auto source = texture_of(frame(32, 16), TextureDesc::rgba16float);
  const auto destination = desc(32, 16, TextureDesc::rgba16float).make(queue());

  mtl::ScopedDispatchTrace trace;
  film(state, source, destination)->process(false);
  const std::vector<mtl::TracedDispatch> records = trace.records(queue());

  EXPECT_EQ(test::dispatches_of(records, abi::film_print_lut::name).size(), 1u);
  const std::vector<std::string> stages = {abi::film_print::name, abi::color_head::name, abi::film_saturation::name,
                                           abi::gate_weave::name, abi::clipping_colors::name};
  test::expect_in_order(records, stages);
  const auto stage = [&](const std::string& name) { return test::dispatches_of(records, name).at(0); };

  const void* working = written_by(stage(abi::film_print::name));
  EXPECT_EQ(read_by(stage(abi::film_print::name)), source->get_memory());
  EXPECT_NE(working, destination->get_memory());
  EXPECT_EQ(stage(abi::film_print::name).texture(1)->pixel_format, mtl::PixelFormat::rgba16_float);
  for (const char* look : {abi::color_head::name, abi::film_saturation::name}) {
    SCOPED_TRACE(look);
    EXPECT_EQ(read_by(stage(look)), working);
    EXPECT_EQ(written_by(stage(look)), working);
  }
  EXPECT_EQ(read_by(stage(abi::gate_weave::name)), working);
  EXPECT_EQ(written_by(stage(abi::gate_weave::name)), destination->get_memory());
  EXPECT_EQ(read_by(stage(abi::clipping_colors::name)), destination->get_memory());
  EXPECT_EQ(written_by(stage(abi::clipping_colors::name)), destination->get_memory());
  EXPECT_EQ(records.back().function, abi::clipping_colors::name);
  EXPECT_EQ(stage(abi::clipping_colors::name).buffer(abi::clipping_colors::low)->value<float>(), 0.05f);
  EXPECT_EQ(stage(abi::clipping_colors::name).buffer(abi::clipping_colors::high)->value<float>(), 0.9f);

  // Nothing but the source, the one working texture and the destination: the weave reads the
  // working texture where it lies.
  std::set<const void*> frames;
  for (const auto& r : records) {
    for (const auto& b : r.bindings) {
      if (b.kind == mtl::TracedBinding::Kind::texture && b.size.width == 32 && b.size.height == 16) {
        frames.insert(b.object);
      }
    }
  }
  EXPECT_EQ(frames.size(), 3u);
}

// Frames rendered one after another on a queue: each bakes its print LUT once, and the identity
// LUT the bakes read is made only for the first.
TEST_F(FilmTest, MakesTheIdentityLutOnceAndBakesOncePerFrame) {
  const State state = test::suite_default_state();
  const auto source = texture_of(frame(16, 8), TextureDesc::rgba16float);
  const auto destination = desc(16, 8, TextureDesc::rgba16float).make(queue());
  mtl::ScopedDispatchTrace trace;
  for (int frame_number = 0; frame_number < 3; ++frame_number) film(state, source, destination)->process(false);
  const std::vector<mtl::TracedDispatch> records = trace.records(queue());
  EXPECT_EQ(test::dispatches_of(records, abi::lut_identity::name_3d).size(), 1u);
  EXPECT_EQ(test::dispatches_of(records, abi::film_print_lut::name).size(), 3u);
  EXPECT_EQ(test::dispatches_of(records, abi::film_print::name).size(), 3u);
}

// A destination of another description: the post chain works in a second working texture,
// which a pass copies into the destination at the end.
TEST_F(FilmTest, CopiesIntoADestinationOfAnotherFormatAtTheEnd) {
  State state = test::suite_default_state();
  state.output.clipping_colors.enabled = true;
  const auto source = texture_of(frame(16, 8), TextureDesc::rgba16float);
  const auto destination = desc(16, 8, TextureDesc::rgba32float).make(queue());
  mtl::ScopedDispatchTrace trace;
  film(state, source, destination)->process(false);
  const std::vector<mtl::TracedDispatch> records = trace.records(queue());
  const mtl::TracedDispatch clipping = test::dispatches_of(records, abi::clipping_colors::name).at(0);
  ASSERT_NE(written_by(clipping), destination->get_memory());
  EXPECT_EQ(records.back().function, abi::pass::name);
  EXPECT_EQ(read_by(records.back()), written_by(clipping));
  EXPECT_EQ(written_by(records.back()), destination->get_memory());
  EXPECT_EQ(clipping.texture(1)->pixel_format, mtl::PixelFormat::rgba16_float);
}

// Each stage on its own: exactly its stages run, and its frame stays finite.
TEST_F(FilmTest, RunsEachStageOfTheTableAlone) {
  const auto source = texture_of(frame(32, 16), TextureDesc::rgba16float);
  for (const test::StageState& row : test::one_stage_states()) {
    SCOPED_TRACE(row.name);
    const auto destination = desc(32, 16, TextureDesc::rgba16float).make(queue());
    const auto chain = film(row.alone(), source, destination);
    std::vector<std::string> running;
    for (const auto& links : {test::chain_of(*chain->get_base()), test::chain_of(*chain->get_post())}) {
      for (const test::Link& link : links) {
        if (link.enabled) running.push_back(link.stage);
      }
    }
    EXPECT_EQ(running, row.runs);
    chain->process(false);
    EXPECT_TRUE(test::all_finite(image_of(*destination)));
  }
}

// With no stage included both chains are empty and the frame arrives unchanged.
TEST_F(FilmTest, CopiesTheSourceThroughAnEmptyChain) {
  State state;
  test::include_nothing(state);
  const Image image = frame(16, 8);
  const auto source = texture_of(image);
  const auto destination = desc(16, 8).make(queue());
  const auto chain = film(state, source, destination);
  EXPECT_TRUE(test::chain_of(*chain->get_base()).empty());
  EXPECT_TRUE(test::chain_of(*chain->get_post()).empty());
  chain->process(false);
  EXPECT_EQ(stored(*destination), stored(*source));
}

// The suite's default look over a frame, with print settings moved as the fluctuation moves
// them: every texel changes, and none becomes NaN or infinite. Film damage draws its patches too.
TEST_F(FilmTest, RendersTheDefaultLookFinite) {
  State state = test::suite_default_state();
  state.print_options.exposure = 0.4f;
  state.print_options.tonal_contrast.value = 10.0f;
  state.print_options.color_head.cyan.value = 5.0f;
  state.film_damage.enabled = true;
  const Image input = frame(64, 32);
  const auto source = texture_of(input, TextureDesc::rgba16float);
  const auto destination = desc(64, 32, TextureDesc::rgba16float).make(queue());
  film(state, source, destination)->process(false);
  const Image output = image_of(*destination);
  EXPECT_TRUE(test::all_finite(output));
  std::size_t changed = 0;
  for (std::size_t i = 0; i < input.texels.size(); ++i) {
    changed += std::fabs(test::luminance(output.texels[i]) - test::luminance(input.texels[i])) > 1e-3f;
  }
  EXPECT_EQ(changed, input.texels.size());
}

// A stage that fails in the post chain, after gate weave has written the destination: the
// destination holds the untouched source again and the failure passes on.
TEST_F(FilmTest, PutsTheSourceBackWhenAStageFails) {
  State state = test::suite_default_state();
  state.gate_weave.translate_x = 0.05f;
  state.output.clipping_colors.enabled = true;
  const auto source = texture_of(frame(16, 8));
  for (const bool in_post : {true, false}) {
    SCOPED_TRACE(in_post ? "in the post chain" : "in the film-look chain");
    const auto destination = texture_of(Image(16, 8, Rgba{9, 9, 9, 9}));
    const auto chain = film(state, source, destination);
    if (in_post) {
      chain->get_post()->add(std::make_shared<FailingKernel>(queue()), true, true);
    } else {
      chain->get_base()->add(std::make_shared<FailingKernel>(queue()), true, true);
    }
    mtl::ScopedDispatchTrace trace;
    EXPECT_THROW(chain->process(false), std::runtime_error);
    if (in_post) {
      EXPECT_EQ(test::dispatches_of(trace.records(queue()), abi::gate_weave::name).size(), 1u);
    }
    EXPECT_EQ(stored(*destination), stored(*source));
  }
}

// One texture as both source and destination: a failure leaves it as it was, a success holds
// the same frame a render into another texture gives.
TEST_F(FilmTest, KeepsASharedSourceAndDestinationWhole) {
  State state = test::suite_default_state();
  state.print_options.exposure = 0.4f;
  const Image image = frame(16, 8);
  const auto reference = desc(16, 8).make(queue());
  film(state, texture_of(image), reference)->process(false);

  const auto shared = texture_of(image);
  const auto failing = film(state, shared, shared);
  failing->get_post()->add(std::make_shared<FailingKernel>(queue()), true, true);
  EXPECT_THROW(failing->process(false), std::runtime_error);
  EXPECT_EQ(stored(*shared), stored(*texture_of(image)));

  film(state, shared, shared)->process(false);
  EXPECT_EQ(stored(*shared), stored(*reference));
}

// A failing frame hands back every queue it was rendered on: the pool lends all of them again.
TEST_F(FilmTest, LeavesNoQueueBorrowedWhenAStageFails) {
  const std::uint64_t device_id = device->registry_id();
  {
    CommandQueueLease render_queue = cache.borrow_command_queue(device_id);
    ASSERT_TRUE(render_queue);
    const auto source = texture_of(frame(8, 8));
    processor::Film chain(render_queue.get(), test::suite_default_state(), false, source, desc(8, 8).make(queue()),
                          processor::OverlaySettings{}, true, "");
    chain.get_post()->add(std::make_shared<FailingKernel>(render_queue.get()), true, true);
    EXPECT_THROW(chain.process(false), std::runtime_error);
  }
  std::vector<CommandQueueLease> leases;
  for (int i = 0; i < 15; ++i) {
    leases.push_back(cache.borrow_command_queue(device_id));
    EXPECT_TRUE(leases.back()) << "queue " << i;
  }
  EXPECT_FALSE(cache.borrow_command_queue(device_id));
}

// A Film kept across frames: a new source reaches the output blend as its untouched frame.
TEST_F(FilmTest, RebindsTheBlendInputWithANewSource) {
  processor::Film chain(queue());
  ASSERT_TRUE(chain.get_post()->get_output_blend());
  const auto first = texture_of(frame(8, 4));
  const auto second = texture_of(frame(8, 4));
  chain.set_destination(desc(8, 4).make(queue()));
  chain.set_source(first);
  chain.set_source(second);
  State state;
  state.output.opacity.value = 50.0f;
  chain.update_state(state);
  mtl::ScopedDispatchTrace trace;
  chain.process(false);
  const auto blends = test::dispatches_of(trace.records(queue()), abi::output_blend::name);
  ASSERT_EQ(blends.size(), 1u);
  EXPECT_TRUE(test::binds(blends[0], abi::output_blend::input, *second));
}

}  // namespace
}  // namespace morvalen
