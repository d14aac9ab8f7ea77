#pragma once

#include <memory>
#include <string>

#include "kernels/common/StateKernel.h"
#include "kernels/grain/FilmGrainGenerator.h"

namespace morvalen {

// What the film-grain and scan-grain stages share: the state copy, the grain canvas taken when
// the kernel is built (update_state leaves it as it is; a new kernel takes a new canvas), the
// generator options of the state, the grain scale factor and the softening blur.
class GrainKernel : public StateKernel {
public:
  GrainKernel(const void* command_queue, const std::string& kernel_name, const State& state,
              const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
              bool wait_until_completed, const std::string& library_path);
  ~GrainKernel() override;

  const states::Grain::CanvasSize& get_canvas_size() const { return canvas_size_; }
  // A canvas with a positive, finite width and height. Without one there is no grain: the
  // stage copies its source into its destination unchanged.
  bool has_canvas() const;
  // The generator options of the current state (is_8bit false).
  FilmGrainGenerator::Options get_options() const;
  // g: the larger of canvas width / destination width and canvas height / destination height
  // (the second when the first is not a number); 0 without a destination.
  float get_grain_scale_factor() const;
  // max(0, s · f / g) · 1.87 · effective amount.
  float get_resolution_radius_legacy() const;

protected:
  // s: the scale read as a segment, (value − min) / (max − min) + min.
  float get_scale_segment() const;
  // max(0, s · f / g): s the scale as a segment, f the normalised resolution factor.
  float get_resolution_base() const;
  // Softens the source into the destination with the fast blur when resolution_type is not 0,
  // else with the optical-resolution softening.
  void soften(float radius);
  // The source copied into the destination unchanged.
  void copy_source();

private:
  states::Grain::CanvasSize canvas_size_;
};

// The generator options of a grain record: options a and b 1, the cluster size, the raw scale
// clamped to [0.5, 1.4], the colour's segment value when the grain is coloured (else 1, mono),
// the rotation, is_8bit false.
FilmGrainGenerator::Options grain_generator_options(const states::Grain& grain);

// The larger of two ratios; the second when the first is not a number.
float larger_ratio(float first, float second);

}  // namespace morvalen
