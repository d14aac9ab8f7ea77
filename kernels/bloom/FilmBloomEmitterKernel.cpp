/*
 * Builds the glow layer of the bloom from one input image in five GPU passes, all writing the
 * destination except the mask pass. The threshold pass is this kernel's own function. Its result
 * feeds FilmBloomInverseMask, which fills a private mask texture. Then a fast blur, the brightness
 * kernel and the inverse-mask blender run in place on the destination. The setup blocks installed
 * in the constructor read options_ and the mask texture each time they encode, so update_options
 * and a remade mask apply to the next process().
 */
#include "kernels/bloom/FilmBloomEmitterKernel.h"

#include "filters/FastBlur.h"
#include "gpu/TextureHolder.h"
#include "kernels/bloom/BloomKernelNames.h"
#include "shaders/abi/kernels/bloom/GlowBrightness.h"
#include "shaders/abi/kernels/bloom/GlowMask.h"
#include "shaders/abi/kernels/bloom/GlowUpperThreshold.h"

namespace morvalen {

namespace threshold = shaders::abi::glow_upper_threshold;
namespace brightness = shaders::abi::glow_brightness;
namespace glow_mask = shaders::abi::glow_mask;

// Members are initialized in declaration order, so options_ is set before inverse_mask_ reads its
// radius. With no source, the mask texture stays empty until process() creates it.
FilmBloomEmitterKernel::FilmBloomEmitterKernel(const void* command_queue, Options options,
                                               const std::shared_ptr<TextureHolder>& source,
                                               const std::shared_ptr<TextureHolder>& destination,
                                               bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, _glow_upper_threshold_kernel, source, destination, wait_until_completed, library_path),
      options_(options),
      inverse_mask_texture_(source ? source->get_desc().make(command_queue) : nullptr),
      inverse_mask_(std::make_shared<FilmBloomInverseMask>(command_queue, options_.inverse_mask_radius, destination,
                                                           inverse_mask_texture_, wait_until_completed, library_path)),
      brightness_kernel_(std::make_shared<Kernel>(command_queue, _brightness_kernel, destination, destination,
                                                  wait_until_completed, library_path)),
      inverse_mask_blender_(std::make_shared<Kernel>(command_queue, _inverse_mask_blender, destination, destination,
                                                     wait_until_completed, library_path)) {
  // Each block captures this, so it reads the current options_ of this object whenever the kernel
  // encodes.
  setup_block = [this](CommandEncoder& encoder) {
    encoder.set(options_.upper_threshold, threshold::threshold);
    encoder.set(options_.falloff, threshold::falloff);
    return CommandEncoder::Size{};
  };
  brightness_kernel_->setup_block = [this](CommandEncoder& encoder) {
    // The gain is 2.5 times the brightness option: a brightness of 0.4 binds 1.0.
    encoder.set(options_.brightness * 2.5f, brightness::gain);
    return CommandEncoder::Size{};
  };
  inverse_mask_blender_->setup_block = [this](CommandEncoder& encoder) {
    encoder.set(inverse_mask_texture_, glow_mask::mask);
    return CommandEncoder::Size{};
  };
}

FilmBloomEmitterKernel::~FilmBloomEmitterKernel() = default;

void FilmBloomEmitterKernel::update_options(const Options& options) { options_ = options; }

void FilmBloomEmitterKernel::process() {
  const std::shared_ptr<TextureHolder> source = get_source();
  const std::shared_ptr<TextureHolder> destination = get_destination();
  // The mask texture is remade whenever it is missing or the source's description differs, so a
  // change of size or format between runs gets a matching mask.
  if (source && (!inverse_mask_texture_ || inverse_mask_texture_->get_desc() != source->get_desc())) {
    inverse_mask_texture_ = source->get_desc().make(get_command_queue());
  }
  Kernel::process();
  inverse_mask_->set_radius(options_.inverse_mask_radius);
  // The mask is built from the thresholded destination before the blur spreads it, and it is
  // written to the texture the blender binds later.
  inverse_mask_->process(destination, inverse_mask_texture_);
  FastBlur(get_command_queue(), destination, destination, options_.diffusion_depth, get_wait_completed(),
           get_library_path())
      .process();
  brightness_kernel_->process(destination, destination);
  inverse_mask_blender_->process(destination, destination);
}

void FilmBloomEmitterKernel::process(const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination) {
  Kernel::process(source, destination);
}

}  // namespace morvalen
