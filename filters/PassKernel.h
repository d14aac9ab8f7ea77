#pragma once

#include <memory>
#include <string>

#include "gpu/Kernel.h"

namespace morvalen {

// "kernel_morvalen_pass": writes the source into the destination, texel for texel when they
// have one size, else sampled linearly at the destination's texel centres.
class PassKernel : public Kernel {
public:
  PassKernel(void const* command_queue, std::shared_ptr<TextureHolder> const& source,
             std::shared_ptr<TextureHolder> const& destination, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
             std::string const& library_path = "");
  // Source and destination are set later, or given to process(source, destination).
  explicit PassKernel(void const* command_queue, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
                      std::string const& library_path = "");
  ~PassKernel() override;
};

}  // namespace morvalen
