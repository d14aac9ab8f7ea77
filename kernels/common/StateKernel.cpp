/*
 * Builds the state-driven kernel base. The queue, kernel name, textures and wait flag go to
 * Kernel, and the render state is copied; update_state later replaces that copy whole.
 */
#include "kernels/common/StateKernel.h"

namespace morvalen {

StateKernel::StateKernel(const void* command_queue, const std::string& kernel_name, const State& state,
                         const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                         const std::string& library_path)
    : Kernel(command_queue, kernel_name, source, destination, wait_until_completed, library_path), state_(state) {}

StateKernel::~StateKernel() = default;

void StateKernel::update_state(const State& state) { state_ = state; }

}  // namespace morvalen
