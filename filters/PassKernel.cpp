#include "filters/PassKernel.h"

namespace morvalen {

PassKernel::PassKernel(void const* command_queue, std::shared_ptr<TextureHolder> const& source,
                       std::shared_ptr<TextureHolder> const& destination, bool wait_until_completed,
                       std::string const& library_path)
    : Kernel(command_queue, "kernel_morvalen_pass", source, destination, wait_until_completed, library_path) {}

PassKernel::PassKernel(void const* command_queue, bool wait_until_completed, std::string const& library_path)
    : PassKernel(command_queue, nullptr, nullptr, wait_until_completed, library_path) {}

PassKernel::~PassKernel() = default;

}  // namespace morvalen
