#pragma once

#include <memory>
#include <string>

#include "gpu/Kernel.h"

namespace morvalen {

// "kernel_morvalen_pass": writes the source into the destination, texel for texel when they
// have one size, else sampled linearly at the destination's texel centres.
class PassKernel : public Kernel {
public:
  PassKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
             const std::shared_ptr<TextureHolder>& destination,
             bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  // Source and destination are set later, or given to process(source, destination).
  explicit PassKernel(const void* command_queue, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
                      const std::string& library_path = "");
  ~PassKernel() override;
};

}  // namespace morvalen
