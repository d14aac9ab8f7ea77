#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "filters/ChannelsDesc.h"
#include "kernels/common/ReducedResolutionKernel.h"
#include "kernels/edges/EdgesDetector.h"

namespace morvalen {

// The channel transform of the reduction's blur, built at start-up and only read afterwards: the
// log-linear curve on red, green and blue, alpha as it is.
extern const ChannelsDesc::Transform ca_reduction_log_linear;

// Reduces chromatic aberration, the colour fringes along high-contrast edges. At a reduced
// working size it blurs the image through a log-linear transform, finds its edges, combines
// edges, blur and amount into an overlay mask ("kernel_ca_reduction_overlay"), widens the mask by
// a texel, averages the chromaticity of the reduced image ("kernel_saturation_average"), and
// "kernel_ca_reduction" corrects the full-resolution source with the mask and the average. The
// settings are `input.ca_reduction` of the state copy; the stage does not read its include or
// enabled flags. The three work textures exist only while process() runs and keep the source's
// pixel format and memory flags.
//
// Bounds that keep a corrupted state harmless (values inside them are used as they are): the
// details slider, which sets the blur radius and the window of the average, is held to its
// bounds, and the basic size as ReducedResolutionKernel says. Every argument of the overlay
// function is bound for every details value, 0 included.
class CAReductionKernel : public ReducedResolutionKernel {
public:
  CAReductionKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                    const std::string& library_path);
  ~CAReductionKernel() override;

  using ReducedResolutionKernel::process;
  void process() override;

  void alloc_textures();
  void free_textures();

  // The normalised details d, held to the slider's bounds: the blur radius.
  float get_details() const;
  // The window of the saturation average: ⌈d · 0.5⌉ + 1.
  std::size_t get_average_size() const;
  // The options the edge detector always runs with.
  static constexpr EdgesDetector::Options edges_options{1.0f, 2.0f, 3.0f, 4.0f};

protected:
  float basic_size() const override;

private:
  void install_binders();

  std::shared_ptr<TextureHolder> reduced_texture_;
  std::shared_ptr<TextureHolder> blurred_texture_;
  std::shared_ptr<TextureHolder> edges_texture_;
  std::shared_ptr<Kernel> overlay_kernel_;
  std::shared_ptr<Kernel> reduction_kernel_;
};

}  // namespace morvalen
