/*
 * Binds the output opacity and the input frame kept by the stage. The constructor takes the first
 * frame, and set_input replaces it for later runs.
 */
#include "kernels/look/OutputBlendKernel.h"

#include "gpu/CommandEncoder.h"

namespace morvalen {

namespace abi = shaders::abi::output_blend;

OutputBlendKernel::OutputBlendKernel(const void* command_queue, const State& state,
                                     const std::shared_ptr<TextureHolder>& input,
                                     const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                     const std::string& library_path)
    : NamedStateKernel(command_queue, state, source, destination, wait_until_completed, library_path), input_(input) {}

void OutputBlendKernel::set_input(const std::shared_ptr<TextureHolder>& input) { input_ = input; }

void OutputBlendKernel::setup(CommandEncoder& encoder) {
  encoder.set(input_, abi::input);
  // Opacity is the only state value read, taken from the state copy at each run.
  encoder.set(state_.output.opacity.get_normalized_value(), abi::opacity);
}

}  // namespace morvalen
