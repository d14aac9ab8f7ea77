/*
 * Holds and validates the blend kernel's arguments. Every shorter constructor delegates to the
 * full one, which checks both modes in its initializer list and routes the mask through set_mask.
 * There, an empty mask is swapped for a new 1 × 1 texture that reads one in every component. The
 * setters only change held state. setup() writes that state into the encoder, and does so only
 * when an overlay is held.
 */
#include "filters/BlendKernel.h"

#include <stdexcept>

#include "common/Error.h"
#include "gpu/TextureHolder.h"

namespace morvalen {

namespace {

namespace contract = shaders::abi::blend;

// A blend mode not in the contract's modes table throws std::invalid_argument; the mode is
// returned as is so the check fits in an initializer list.
BlendKernel::Mode checked(BlendKernel::Mode mode) {
  return shaders::abi::checked_mode<std::invalid_argument>(contract::modes, mode, error_string("Blend mode"));
}

// check_resample_mode does the refusing; returning the mode lets this overload sit beside the
// blend one in initializer lists and setters.
ResampleKernel::Mode checked(ResampleKernel::Mode mode) {
  check_resample_mode(mode);
  return mode;
}

// 1 × 1 rgba32float, every component 1.0: masks nothing.
std::shared_ptr<TextureHolder> default_mask(const void* command_queue) {
  const TextureDesc desc{.width = 1, .height = 1, .pixel_format = TextureDesc::rgba32float, .label = ""};
  const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Each call makes a fresh texture, so every set_mask with an empty mask allocates again.
  return desc.make(command_queue, ones);
}

}  // namespace

// A bad mode throws from the initializer list, before any default mask is made.
BlendKernel::BlendKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination,
                         const std::shared_ptr<TextureHolder>& overlay, const std::shared_ptr<TextureHolder>& mask,
                         float opacity, Mode mode, ResampleKernel::Mode interpolation, bool wait_until_completed,
                         const std::string& library_path)
    : Kernel(command_queue, contract::name, source, destination, wait_until_completed, library_path),
      overlay_(overlay),
      opacity_(opacity),
      mode_(checked(mode)),
      interpolation_(checked(interpolation)) {
  // Runs after the base Kernel is built, so get_command_queue() already has the queue the default
  // mask needs.
  set_mask(mask);
}

BlendKernel::BlendKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& overlay,
                         const std::shared_ptr<TextureHolder>& mask, float opacity, Mode mode,
                         ResampleKernel::Mode interpolation, bool wait_until_completed, const std::string& library_path)
    : BlendKernel(command_queue, nullptr, nullptr, overlay, mask, opacity, mode, interpolation, wait_until_completed,
                  library_path) {}

BlendKernel::BlendKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& overlay, float opacity,
                         Mode mode, ResampleKernel::Mode interpolation, bool wait_until_completed,
                         const std::string& library_path)
    : BlendKernel(command_queue, nullptr, nullptr, overlay, nullptr, opacity, mode, interpolation, wait_until_completed,
                  library_path) {}

BlendKernel::BlendKernel(const void* command_queue, float opacity, Mode mode, ResampleKernel::Mode interpolation,
                         bool wait_until_completed, const std::string& library_path)
    : BlendKernel(command_queue, nullptr, nullptr, nullptr, nullptr, opacity, mode, interpolation, wait_until_completed,
                  library_path) {}

BlendKernel::~BlendKernel() = default;

void BlendKernel::set_opacity(float opacity) { opacity_ = opacity; }
void BlendKernel::set_mode(Mode mode) { mode_ = checked(mode); }
void BlendKernel::set_interpolation(ResampleKernel::Mode interpolation) { interpolation_ = checked(interpolation); }
void BlendKernel::set_overlay(const std::shared_ptr<TextureHolder>& overlay) { overlay_ = overlay; }

void BlendKernel::set_mask(const std::shared_ptr<TextureHolder>& mask) {
  // Taken before the substitution below, so has_mask_ records the caller's choice while mask_
  // holds the default in its place.
  has_mask_ = static_cast<bool>(mask);
  mask_ = mask ? mask : default_mask(get_command_queue());
}

void BlendKernel::setup(CommandEncoder& encoder) {
  // Without an overlay, no blend argument is bound; the encoder keeps only what the base kernel
  // binds.
  if (!overlay_) return;
  encoder.set(overlay_, contract::overlay);
  // Binds whether a mask texture is held, which after set_mask includes the default mask, and not
  // has_mask_.
  encoder.set(static_cast<bool>(mask_), contract::has_mask);
  encoder.set(opacity_, contract::opacity);
  // Both enums cross to the shader as int.
  encoder.set(static_cast<int>(mode_), contract::mode);
  encoder.set(static_cast<int>(interpolation_), contract::interpolation);
  if (mask_) encoder.set(mask_, contract::mask);
}

}  // namespace morvalen
