#include "filters/ResampleKernel.h"

#include <stdexcept>

#include "common/Error.h"

namespace morvalen {

const std::vector<std::string> _resample_kernel_name_ = {"kernel_bilinear", "kernel_bicubic", "kernel_box_average"};

void check_resample_mode(ResampleKernel::Mode mode) {
  const int index = static_cast<int>(mode);
  if (index < 0 || index >= static_cast<int>(_resample_kernel_name_.size())) {
    throw std::invalid_argument(
        error_string("Resample mode %d is not 0 (bilinear), 1 (bicubic) or 2 (box average)", index));
  }
}

std::string resample_kernel_name(ResampleKernel::Mode mode) {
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
