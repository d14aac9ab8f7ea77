/*
 * Builds the halation stage. At the reduced working size it mixes an eroded copy of the source,
 * builds a dilated matte of the bright areas through the exposure window, and spreads their light
 * with log-linear Gaussian blurs. The layer function then adds that light to the full-size source
 * into the destination. The three work textures are made at the start of process() and released at
 * its end, together with the inner kernels' hold on them. The binders read the state copy through
 * this at each dispatch, so a changed state reaches the next run without rebinding.
 */
#include "kernels/halation/HalationKernel.h"

#include <cmath>

#include "common/Config.h"
#include "filters/GaussianBlur.h"
#include "filters/MorphKernel.h"
#include "gpu/TextureHolder.h"
#include "kernels/common/LogLinearTransform.h"
#include "kernels/common/SliderBounds.h"
#include "shaders/abi/kernels/halation/HalationLayer.h"
#include "shaders/abi/kernels/halation/HalationWindow.h"

namespace morvalen {

namespace {

namespace layer = shaders::abi::halation_layer;
namespace window = shaders::abi::halation_window;

// The log-linear curve on the red and green planes; blue and alpha pass as they are.
ChannelsDesc::Transform log_linear_red_green(float red, float green, float blue) {
  // The mask {1, 1, 0, 0} selects only red and green for the curve.
  return log_linear_transform(math::float4{red, green, blue, 0.0f}, math::uint4{1u, 1u, 0u, 0u});
}

// The transform a blur is built with before the stage replaces it: every channel as it is.
ChannelsDesc::Transform plain_transform() { return ChannelsDesc::Transform{}; }

}  // namespace

// Process() copies this transform and scales the copy by the power factor, so this object is never
// changed.
const ChannelsDesc::Transform halation_log_linear_tree_solver = log_linear_red_green(6.35f, 4.35f, 4.0f);
const ChannelsDesc::Transform halation_log_linear_tree_amp = log_linear_red_green(3.35f, 2.35f, 1.0f);

// The inner kernels are built while the work textures are still empty. Every later call passes its
// textures explicitly. The blend kernel always waits for completion and uses the default library
// path, whatever this stage was given.
HalationKernel::HalationKernel(const void* command_queue, const State& state,
                               const std::shared_ptr<TextureHolder>& source,
                               const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                               const std::string& library_path)
    : ReducedResolutionKernel(command_queue, state, source, nullptr, destination, bilinear, WorkMemory::device_private,
                              wait_until_completed, library_path),
      layer_kernel_(std::make_shared<Kernel>(command_queue, layer::name, reduced_texture_, spread_texture_,
                                             wait_until_completed, library_path)),
      mask_kernel_(std::make_shared<Kernel>(command_queue, window::mask_name, reduced_texture_, reduced_texture_,
                                            wait_until_completed, library_path)),
      contrast_kernel_(std::make_shared<Kernel>(command_queue, window::contrast_name, reduced_texture_,
                                                reduced_texture_, wait_until_completed, library_path)),
      blend_kernel_(std::make_shared<BlendKernel>(command_queue, reduced_texture_, reduced_texture_, spread_texture_,
                                                  nullptr, 0.0f, BlendKernel::normal, ResampleKernel::bicubic,
                                                  Command::WAIT_UNTIL_COMPLETED, "")) {
  // reduced_texture_ is empty here, so the working texture starts empty; alloc_textures sets it
  // again.
  set_working_texture(reduced_texture_);
  install_binders();
}

HalationKernel::~HalationKernel() = default;

float HalationKernel::basic_size() const { return state_.halation_options.basic_size; }

void HalationKernel::install_binders() {
  // The mask and contrast kernels share this binder, so both see the same exposure window.
  const auto bind_window = [this](CommandEncoder& encoder) {
    const states::Halation& options = state_.halation_options;
    encoder.set(options.exposure.low.get_normalized_value(), window::low);
    encoder.set(options.exposure.high.get_normalized_value(), window::high);
    return CommandEncoder::Size{};
  };
  mask_kernel_->setup_block = bind_window;
  contrast_kernel_->setup_block = bind_window;
  layer_kernel_->setup_block = [this](CommandEncoder& encoder) {
    const states::Halation& options = state_.halation_options;
    const float power = options.power.get_normalized_value();
    encoder.set(reduced_texture_, layer::reduced);
    encoder.set(spread_texture_, layer::spread);
    encoder.set(mask_texture_, layer::mask);
    encoder.set(options.mask_view.mode, layer::mask_view);
    encoder.set(options.opacity.get_normalized_value(), layer::opacity);
    encoder.set(options.exposure.threshold.get_normalized_value(), layer::threshold);
    encoder.set(options.exposure.low.get_normalized_value(), layer::low);
    encoder.set(options.exposure.high.get_normalized_value(), layer::high);
    encoder.set(options.global_diffusion.get_normalized_value(), layer::global_diffusion);
    // With power − low bound equal to 0 the scale is 1; equal to 1 it is 0.5.
    encoder.set(1.0f / (power - options.power.range.low + 1.0f), layer::power_scale);
    encoder.set(options.blue_compensation.get_normalized_value(), layer::blue_compensation);
    encoder.set(power, layer::power);
    return CommandEncoder::Size{};
  };
}

void HalationKernel::alloc_textures() {
  // Without a source there is nothing to size the textures from, so any left from before are
  // released.
  if (!get_source()) {
    free_textures();
  } else {
    // All three work textures share one description: the resample size with the low-resolution
    // pixel format.
    TextureDesc desc = make_resample_desc();
    desc.pixel_format = static_cast<TextureDesc::PixelFormat>(config::low_res_pixel_format);
    keep_or_make(spread_texture_, desc);
    keep_or_make(reduced_texture_, desc);
    keep_or_make(mask_texture_, desc);
  }
  // This runs on both branches, so the working texture follows the current reduced texture, or is
  // empty after free_textures.
  set_working_texture(reduced_texture_);
}

void HalationKernel::free_textures() {
  reduced_texture_.reset();
  mask_texture_.reset();
  spread_texture_.reset();
  // The inner kernels hold the textures they last ran on: let go of those too.
  for (Kernel* kernel : {static_cast<Kernel*>(layer_kernel_.get()), mask_kernel_.get(), contrast_kernel_.get(),
                         static_cast<Kernel*>(blend_kernel_.get())}) {
    release_textures(*kernel);
  }
  // Process() sets the overlay to the spread or reduced texture. Clearing it drops that last
  // reference.
  blend_kernel_->set_overlay(nullptr);
  set_working_texture(nullptr);
}

void HalationKernel::get_relations(float& r0, float& r1) const {
  const states::Halation& options = state_.halation_options;
  // For example, a 540-pixel working height over a basic size of 1080 gives a ratio of 0.5.
  const float ratio = reduced_texture_ ? static_cast<float>(reduced_texture_->get_height()) / get_basic_size() : 1.0f;
  const float local = bounded_normalized(options.local_diffusion);
  const float smoothness = bounded_normalized(options.smoothness);
  const float global = bounded_normalized(options.global_diffusion);
  // For example, ld 1, sm 0.6, gd 0.5 and ratio 0.5 give r0 = 1 · 1.2 · 0.5 + 0.3867 = 0.9867; hue
  // 0.5 then gives r1 ≈ 0.493.
  r0 = local * (smoothness / 3.0f + 1.0f) * ratio + global * 0.7734f;
  r1 = bounded_normalized(options.hue) * r0;
}

std::size_t HalationKernel::get_dilation_size() const {
  const float high = bounded_normalized(state_.halation_options.exposure.high);
  // h = 1 gives 4, h = 0.5 gives ⌊1.5⌋ + 4 = 5, and h = 0 gives 7.
  return static_cast<std::size_t>(std::floor((1.0f - high) * 3.0f)) + 4;
}

// Power 0 gives 1, so the second blur pass keeps r0 and r1 unchanged.
float HalationKernel::get_power_factor() const { return bounded_normalized(state_.halation_options.power) + 1.0f; }

void HalationKernel::process() {
  const void* queue = get_command_queue();
  const bool wait = get_wait_completed();
  const std::string& library = get_library_path();
  const std::shared_ptr<TextureHolder> source = get_source();

  alloc_textures();
  resample_to_working();
  // Erodes the reduced copy into spread_texture_. The blend then lays that over reduced_texture_
  // in place, with the smoothness as opacity.
  ErodeKernel(queue, reduced_texture_, spread_texture_, 1, 1, wait, library).process();
  const float smoothness = bounded_normalized(state_.halation_options.smoothness);
  blend_kernel_->set_opacity(smoothness);
  blend_kernel_->set_overlay(spread_texture_);
  blend_kernel_->process(reduced_texture_, reduced_texture_);
  // The mask function reads the full-size source into the reduced-size mask, which is then dilated
  // in place.
  mask_kernel_->process(source, mask_texture_);
  DilateKernel(queue, mask_texture_, mask_texture_, get_dilation_size(), 1, wait, library).process();

  // The radii are computed after alloc_textures, so the ratio uses the real working height rather
  // than the fallback 1.
  float r0 = 0.0f;
  float r1 = 0.0f;
  get_relations(r0, r1);
  const float p = get_power_factor();
  // Scales a copy of the shared solver, so each run starts again from the same factors.
  ChannelsDesc::Transform solver = halation_log_linear_tree_solver;
  solver.factor[0] *= p;
  solver.factor[1] *= p;
  {
    const float local = bounded_value(state_.halation_options.local_diffusion);
    GaussianBlur blur(queue, reduced_texture_, spread_texture_, {local, 0.0f, 0.0f, 0.0f}, plain_transform(),
                      MVLN_EdgeMode_Clamp, 1e-8f, wait, library);
    blur.set_transform(solver);
    blur.set_radius({r0, r1, 0.0f, 0.0f});
    blur.process(mask_texture_, mask_texture_);
    // The contrast function writes the windowed reduced image into spread. Spread then gets the
    // same solver blur, followed by a second pass with the amp transform and the radii scaled by
    // p.
    contrast_kernel_->process(reduced_texture_, spread_texture_);
    blur.process(spread_texture_, spread_texture_);
    blur.set_transform(halation_log_linear_tree_amp);
    blur.set_radius({p * r0, p * r1, 0.0f, 0.0f});
    blur.process(spread_texture_, spread_texture_);
  }
  // reduced_texture_ is eroded in place. The blend then rewrites it from the full-size source as
  // base, with the eroded copy as overlay at the smoothness opacity.
  ErodeKernel(queue, reduced_texture_, reduced_texture_, 1, 1, wait, library).process();
  blend_kernel_->set_opacity(smoothness);
  blend_kernel_->set_overlay(reduced_texture_);
  blend_kernel_->process(source, reduced_texture_);
  // The layer binder reads the reduced, spread and mask textures, so it must run after all three
  // are final.
  layer_kernel_->process(source, get_destination());
  // Releasing the work textures here means they live only for this run.
  free_textures();
}

}  // namespace morvalen
