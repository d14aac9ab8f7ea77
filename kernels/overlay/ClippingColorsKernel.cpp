/*
 * Wraps the clipping-colours shader: the kernel holds a low and a high threshold in Options, and
 * setup binds both for each dispatch. update_options replaces them for the next dispatch, and the
 * constructor without options delegates with default Options.
 */
#include "kernels/overlay/ClippingColorsKernel.h"

#include "gpu/CommandEncoder.h"
#include "shaders/abi/kernels/overlay/ClippingColors.h"

namespace morvalen {

namespace contract = shaders::abi::clipping_colors;

// Delegates with Options{}, so low is 0 and high is 1.
ClippingColorsKernel::ClippingColorsKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                           const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                           const std::string& library_path)
    : ClippingColorsKernel(command_queue, Options{}, source, destination, wait_until_completed, library_path) {}

ClippingColorsKernel::ClippingColorsKernel(const void* command_queue, const Options& options,
                                           const std::shared_ptr<TextureHolder>& source,
                                           const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                           const std::string& library_path)
    : Kernel(command_queue, contract::name, source, destination, wait_until_completed, library_path),
      options_(options) {}

ClippingColorsKernel::~ClippingColorsKernel() = default;

void ClippingColorsKernel::update_options(const Options& options) { options_ = options; }

// Binds only the two thresholds; source and destination are left to Kernel.
void ClippingColorsKernel::setup(CommandEncoder& encoder) {
  encoder.set(options_.low, contract::low);
  encoder.set(options_.high, contract::high);
}

}  // namespace morvalen
