/*
 * Constructs the pass kernel on the base Kernel with the pass shader's function name from its ABI
 * header. The texture-less constructor forwards null source and destination to the full one.
 */
#include "filters/PassKernel.h"

#include "shaders/abi/filters/Pass.h"

namespace morvalen {

PassKernel::PassKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                       const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                       const std::string& library_path)
    : Kernel(command_queue, shaders::abi::pass::name, source, destination, wait_until_completed, library_path) {}

PassKernel::PassKernel(const void* command_queue, bool wait_until_completed, const std::string& library_path)
    : PassKernel(command_queue, nullptr, nullptr, wait_until_completed, library_path) {}

PassKernel::~PassKernel() = default;

}  // namespace morvalen
