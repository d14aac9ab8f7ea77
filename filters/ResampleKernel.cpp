/*
 * Maps each resample mode to its compute function name through a table built from the ABI's name
 * list. The mode is checked before the table is indexed, and the kernel is constructed with the
 * name found.
 */
#include "filters/ResampleKernel.h"

#include <iterator>
#include <stdexcept>

#include "common/Error.h"

namespace morvalen {

// Built once at static initialisation. A mode's numeric value is its index here, so the ABI's name
// list has to follow the mode enum's order.
const std::vector<std::string> _resample_kernel_name_(std::begin(shaders::abi::resample::names),
                                                      std::end(shaders::abi::resample::names));

void check_resample_mode(ResampleKernel::Mode mode) {
  shaders::abi::checked_mode<std::invalid_argument>(shaders::abi::resample::modes, mode, error_string("Resample mode"));
}

std::string resample_kernel_name(ResampleKernel::Mode mode) {
  // Checked first, since an out-of-range mode would otherwise index past the table's end.
  check_resample_mode(mode);
  return _resample_kernel_name_[static_cast<std::size_t>(mode)];
}

ResampleKernel::ResampleKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                               const std::shared_ptr<TextureHolder>& destination, Mode mode, bool wait_until_completed,
                               const std::string& library_path)
    : Kernel(command_queue, resample_kernel_name(mode), source, destination, wait_until_completed, library_path) {}

ResampleKernel::ResampleKernel(const void* command_queue, Mode mode, bool wait_until_completed,
                               const std::string& library_path)
    : ResampleKernel(command_queue, nullptr, nullptr, mode, wait_until_completed, library_path) {}

ResampleKernel::~ResampleKernel() = default;

}  // namespace morvalen
