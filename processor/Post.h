#pragma once

#include <memory>
#include <string>

#include "gpu/Filter.h"
#include "processor/OverlaySettings.h"

namespace morvalen {

class State;
class StreamTransform;
class FalseColorsKernel;
class ClippingColorsKernel;
class OutputBlendKernel;
class GateWeaveKernel;

namespace processor {

// The post chain of one frame ("Post Filter"), run after the film look: the output blend (the
// processed frame over the untouched input by the output opacity), gate weave, then the false-
// colour and clipping monitors between a pair of transforms into and out of the input colour
// space. Stages exist by the `include` flags at construction and run by the `enabled` flags of
// `update_state`. The chain reads `filter_source`; only the output blend reads `input`.
class Post : public Filter {
public:
  Post(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& filter_source,
       const std::shared_ptr<TextureHolder>& input, const std::shared_ptr<TextureHolder>& destination,
       const OverlaySettings& overlay_settings, bool wait, const std::string& library_path);
  ~Post() override;

  // Refreshes the output blend, hands the monitors their options and switches the built stages.
  // The monitor transform pair runs whenever either monitor runs. Gate weave keeps the state it
  // was built with.
  void update_state(const State& state);
  // The untouched frame the output blend mixes with; nothing without an output blend.
  void set_input(const std::shared_ptr<TextureHolder>& input);
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

  // The stage kernels; empty for a stage that was not built.
  const std::shared_ptr<StreamTransform>& get_monitor_input_transform() const { return monitor_input_transform_; }
  const std::shared_ptr<StreamTransform>& get_monitor_output_transform() const { return monitor_output_transform_; }
  const std::shared_ptr<FalseColorsKernel>& get_false_colors() const { return false_colors_; }
  const std::shared_ptr<ClippingColorsKernel>& get_clipping_colors() const { return clipping_colors_; }
  const std::shared_ptr<OutputBlendKernel>& get_output_blend() const { return output_blend_; }
  const std::shared_ptr<GateWeaveKernel>& get_gate_weave() const { return gate_weave_; }

private:
  void build(const State& state, const std::shared_ptr<TextureHolder>& filter_source,
             const std::shared_ptr<TextureHolder>& input, bool wait, const std::string& library_path);

  std::shared_ptr<StreamTransform> monitor_input_transform_;
  std::shared_ptr<StreamTransform> monitor_output_transform_;
  std::shared_ptr<FalseColorsKernel> false_colors_;
  std::shared_ptr<ClippingColorsKernel> clipping_colors_;
  std::shared_ptr<OutputBlendKernel> output_blend_;
  std::shared_ptr<GateWeaveKernel> gate_weave_;
};

}  // namespace processor
}  // namespace morvalen
