/*
 * Corrects chromatic aberration of one image. process() resamples the source into a reduced
 * texture, blurs it in log-linear space and detects its edges. The overlay kernel turns edges,
 * blur and amount into a mask, a one-texel dilation widens that mask, and the reduced image's
 * saturation is averaged in place. The reduction kernel then reads the full-resolution source and
 * writes the destination, taking the mask and the averaged image from its setup block. The work
 * textures are made at construction when a source exists, reused by alloc_textures while their
 * size matches, and dropped after each run.
 */
#include "kernels/ca_reduction/CAReductionKernel.h"

#include <cmath>

#include "filters/GaussianBlur.h"
#include "filters/MorphKernel.h"
#include "gpu/TextureHolder.h"
#include "kernels/ca_reduction/SaturationAverage.h"
#include "kernels/common/LogLinearTransform.h"
#include "kernels/common/SliderBounds.h"
#include "shaders/abi/kernels/ca_reduction/CaReduction.h"
#include "shaders/abi/kernels/ca_reduction/CaReductionOverlay.h"

namespace morvalen {

namespace overlay = shaders::abi::ca_reduction_overlay;
namespace reduction = shaders::abi::ca_reduction;

// The factor 12.75 applies to red, green and blue, whose switches are on; alpha has factor 0 and
// its switch off.
const ChannelsDesc::Transform ca_reduction_log_linear =
    log_linear_transform(math::float4{12.75f, 12.75f, 12.75f, 0.0f}, math::uint4{1u, 1u, 1u, 0u});

CAReductionKernel::CAReductionKernel(const void* command_queue, const State& state,
                                     const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                     const std::string& library_path)
    : ReducedResolutionKernel(command_queue, state, source, destination, destination, bilinear, WorkMemory::source,
                              wait_until_completed, library_path),
      reduced_texture_(make_resample_texture()),
      blurred_texture_(make_resample_texture()),
      edges_texture_(make_resample_texture()),
      overlay_kernel_(std::make_shared<Kernel>(command_queue, overlay::name, source, edges_texture_,
                                               wait_until_completed, library_path)),
      reduction_kernel_(std::make_shared<Kernel>(command_queue, reduction::name, source, destination,
                                                 wait_until_completed, library_path)) {
  install_binders();
}

CAReductionKernel::~CAReductionKernel() = default;

float CAReductionKernel::basic_size() const { return state_.input.ca_reduction.basic_size; }

float CAReductionKernel::get_details() const { return bounded_normalized(state_.input.ca_reduction.details); }

std::size_t CAReductionKernel::get_average_size() const {
  // For example, d = 0 gives a window of 1, and d = 3 gives ⌈1.5⌉ + 1 = 3.
  return static_cast<std::size_t>(std::ceil(get_details() * 0.5f)) + 1;
}

void CAReductionKernel::install_binders() {
  overlay_kernel_->setup_block = [this](CommandEncoder& encoder) {
    encoder.set(edges_texture_, overlay::edges);
    encoder.set(blurred_texture_, overlay::blurred);
    encoder.set(state_.input.ca_reduction.amount.get_normalized_value(), overlay::amount);
    // The detail bias is a quarter of the details: d = 4 binds 1.0.
    encoder.set(get_details() * 0.25f, overlay::detail_bias);
    return CommandEncoder::Size{};
  };
  reduction_kernel_->setup_block = [this](CommandEncoder& encoder) {
    encoder.set(edges_texture_, reduction::mask);
    encoder.set(reduced_texture_, reduction::average);
    return CommandEncoder::Size{};
  };
}

void CAReductionKernel::alloc_textures() {
  if (get_source()) {
    const TextureDesc desc = make_resample_desc();
    keep_or_make(reduced_texture_, desc);
    keep_or_make(edges_texture_, desc);
    keep_or_make(blurred_texture_, desc);
  }
  set_working_texture(reduced_texture_);
}

void CAReductionKernel::free_textures() {
  reduced_texture_.reset();
  edges_texture_.reset();
  blurred_texture_.reset();
  release_textures(*overlay_kernel_);
  release_textures(*reduction_kernel_);
  set_working_texture(nullptr);
}

void CAReductionKernel::process() {
  const void* queue = get_command_queue();
  const bool wait = get_wait_completed();
  const std::string& library = get_library_path();
  const float details = get_details();

  alloc_textures();
  resample_to_working();
  // The same details value is the radius on all four channels, with clamped edges. The blur reads
  // the reduced image and writes the blurred texture.
  GaussianBlur(queue, {details, details, details, details}, ca_reduction_log_linear, MVLN_EdgeMode_Clamp, 0.001f, wait,
               library)
      .process(reduced_texture_, blurred_texture_);
  EdgesDetector(queue, edges_options, nullptr, nullptr, wait, library).process(reduced_texture_, edges_texture_);
  // The overlay reads the reduced image and writes the edges texture, which it also binds as its
  // edges input, so the mask replaces the raw edges.
  overlay_kernel_->process(reduced_texture_, edges_texture_);
  DilateKernel(queue, edges_texture_, edges_texture_, 1, 1, Command::WAIT_UNTIL_COMPLETED, "").process();
  SaturationAverage(queue, get_average_size(), 1, wait, library).process(reduced_texture_, reduced_texture_);
  reduction_kernel_->process(get_source(), get_destination());
  free_textures();
}

}  // namespace morvalen
