/*
 * Assembles and drives the post chain. The constructor builds only the stages whose include flags
 * are set, in chain order: output blend, gate weave, then the optional input-space transform,
 * false colours, clipping colours and the matching output transform. update_state only switches
 * and feeds stages that exist, so a stage left out at construction stays out until a new Post is
 * built.
 */
#include "processor/Post.h"

#include "color/stream/StreamTransform.h"
#include "kernels/gate_weave/GateWeaveKernel.h"
#include "kernels/look/OutputBlendKernel.h"
#include "kernels/overlay/ClippingColorsKernel.h"
#include "kernels/overlay/FalseColorsKernel.h"
#include "state/State.h"

namespace morvalen::processor {

Post::Post(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& filter_source,
           const std::shared_ptr<TextureHolder>& input, const std::shared_ptr<TextureHolder>& destination,
           const OverlaySettings& /*overlay_settings*/, bool wait, const std::string& library_path)
    : Filter(command_queue, filter_source, destination, wait, library_path) {
  set_name("Post Filter");
  build(state, filter_source, input, wait, library_path);
}

Post::~Post() = default;

void Post::build(const State& state, const std::shared_ptr<TextureHolder>& filter_source,
                 const std::shared_ptr<TextureHolder>& input, bool wait, const std::string& library_path) {
  const void* queue = get_command_queue();
  // The blend reads `input`, the untouched frame, rather than the chain's source.
  if (state.output.include) {
    output_blend_ = std::make_shared<OutputBlendKernel>(queue, state, input, nullptr, nullptr, wait, library_path);
    add(output_blend_, true, true);
  }
  if (state.gate_weave.include) {
    gate_weave_ = std::make_shared<GateWeaveKernel>(queue, state, nullptr, nullptr, wait, library_path);
    add(gate_weave_, true, false);
  }
  const bool false_colors = state.output.false_colors.include;
  const bool clipping_colors = state.output.clipping_colors.include;
  // With neither monitor included the chain ends here, and no transform pair is built.
  if (!false_colors && !clipping_colors) return;
  // The pair is built only when the input and its camera stage are both included; otherwise the
  // monitors are added without it.
  if (state.input.camera.include && state.input.include) {
    const auto transform = [&](MVLN_TransformDirection direction) {
      return std::make_shared<StreamTransform>(queue, nullptr, nullptr, state.input.space, direction, 1.0f, wait,
                                               library_path);
    };
    monitor_input_transform_ = transform(MVLN_TransformDirection_Input);
    monitor_output_transform_ = transform(MVLN_TransformDirection_Output);
    add(monitor_input_transform_, true, true);
  }
  if (false_colors) {
    false_colors_ = std::make_shared<FalseColorsKernel>(queue, filter_source, nullptr, wait, library_path);
    add(false_colors_, true, false);
  }
  if (clipping_colors) {
    clipping_colors_ = std::make_shared<ClippingColorsKernel>(queue, filter_source, nullptr, wait, library_path);
    add(clipping_colors_, true, true);
  }
  // Added after the monitors so that both of them sit between the two transforms.
  if (monitor_output_transform_) add(monitor_output_transform_, true, true);
}

void Post::update_state(const State& state) {
  const auto enable = [this](const auto& stage, bool enabled) {
    // A stage that was not built is skipped, so each call below does nothing for it.
    if (stage) set_enable(std::shared_ptr<Kernel>(stage), enabled);
  };
  if (output_blend_) output_blend_->update_state(state);
  // Only switched: gate weave is given no new state here.
  enable(gate_weave_, state.gate_weave.enabled);
  bool monitor_runs = false;
  if (false_colors_) {
    // Options are handed over even while the monitor is off, so they are current once it is
    // enabled.
    false_colors_->update_options({.scale_enabled = state.output.false_colors.scale_enabled});
    enable(false_colors_, state.output.false_colors.enabled);
    monitor_runs = monitor_runs || state.output.false_colors.enabled;
  }
  if (clipping_colors_) {
    clipping_colors_->update_options(
        {.low = state.output.clipping_colors.low, .high = state.output.clipping_colors.high});
    enable(clipping_colors_, state.output.clipping_colors.enabled);
    // monitor_runs gathers either monitor's enabled flag: false colours on and clipping off still
    // switches the whole transform pair on.
    monitor_runs = monitor_runs || state.output.clipping_colors.enabled;
  }
  // The monitors read and write the input colour space: the pair surrounds whichever runs.
  enable(monitor_input_transform_, monitor_runs);
  enable(monitor_output_transform_, monitor_runs);
}

void Post::set_input(const std::shared_ptr<TextureHolder>& input) {
  if (output_blend_) output_blend_->set_input(input);
}

void Post::set_destination(const std::shared_ptr<TextureHolder>& destination) { Filter::set_destination(destination); }

}  // namespace morvalen::processor
