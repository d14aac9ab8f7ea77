#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gpu/Kernel.h"
#include "shaders/abi/filters/Resample.h"

namespace morvalen {

// Writes the source into a destination of another size with one of three resampling functions.
class ResampleKernel : public Kernel {
public:
  // bilinear ("kernel_bilinear": tent filter), bicubic ("kernel_bicubic": Catmull-Rom),
  // box_average ("kernel_box_average": exact area mean).
  using Mode = shaders::abi::resample::Mode;
  using enum shaders::abi::resample::Mode;

  // Throws std::invalid_argument for a mode outside the table.
  ResampleKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& destination, Mode mode,
                 bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ResampleKernel(const void* command_queue, Mode mode, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
                 const std::string& library_path = "");
  ~ResampleKernel() override;
};

// The compute function of each mode, indexed by the mode's value; filled by static
// initialisation and only read afterwards.
extern const std::vector<std::string> _resample_kernel_name_;

// Throws std::invalid_argument for a mode outside the table.
void check_resample_mode(ResampleKernel::Mode mode);
// The table's entry for `mode`, checked.
std::string resample_kernel_name(ResampleKernel::Mode mode);

}  // namespace morvalen
