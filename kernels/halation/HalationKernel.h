#pragma once

#include <memory>
#include <string>

#include "filters/BlendKernel.h"
#include "filters/ChannelsDesc.h"
#include "kernels/common/ReducedResolutionKernel.h"

namespace morvalen {

// The channel transforms of the halation blurs, built at start-up and only read afterwards: the
// log-linear curves of the red and green planes (blue and alpha pass as they are) for the first
// blurs ("solver", its factors scaled by the power) and for the last ("amp").
extern const ChannelsDesc::Transform halation_log_linear_tree_solver;
extern const ChannelsDesc::Transform halation_log_linear_tree_amp;

// The halation of the film look: from the source, at a reduced working size, a matte of the
// bright areas (through the exposure window) and a wide spread of the light they emit, red wider
// than green and blue not at all; "kernel_halation_layer" then adds the scattered light to the
// source into the destination. All settings come from `halation_options` of the state copy; the
// stage does not read its include or enabled flags. The three work textures exist only while
// process() runs.
//
// Bounds that keep a corrupted state harmless (values inside them are used as they are): every
// slider that sets a radius or a size (local diffusion, smoothness, global diffusion, hue, power,
// exposure high) is held to its slider's bounds, and the basic size as ReducedResolutionKernel
// says.
class HalationKernel : public ReducedResolutionKernel {
public:
  HalationKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                 const std::string& library_path);
  ~HalationKernel() override;

  using ReducedResolutionKernel::process;
  void process() override;

  void alloc_textures();
  void free_textures();

  // The two blur radii of a run: r0 = ld · (sm / 3 + 1) · ratio + gd · 0.7734 and r1 = hue · r0,
  // ratio the working height over the basic size (1 before the work textures exist).
  void get_relations(float& r0, float& r1) const;
  // The dilation size of the matte: ⌊(1 − h) · 3⌋ + 4, h the normalised exposure high.
  std::size_t get_dilation_size() const;
  // The factor of the blurs' second pass and of the solver transform: normalised power + 1.
  float get_power_factor() const;

  const std::shared_ptr<TextureHolder>& get_reduced_texture() const { return reduced_texture_; }
  const std::shared_ptr<TextureHolder>& get_mask_texture() const { return mask_texture_; }
  const std::shared_ptr<TextureHolder>& get_spread_texture() const { return spread_texture_; }

protected:
  float basic_size() const override;

private:
  void install_binders();

  std::shared_ptr<TextureHolder> reduced_texture_;
  std::shared_ptr<TextureHolder> mask_texture_;
  std::shared_ptr<TextureHolder> spread_texture_;
  std::shared_ptr<Kernel> layer_kernel_;
  std::shared_ptr<Kernel> mask_kernel_;
  std::shared_ptr<Kernel> contrast_kernel_;
  std::shared_ptr<BlendKernel> blend_kernel_;
};

}  // namespace morvalen
