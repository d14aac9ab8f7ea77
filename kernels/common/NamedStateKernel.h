#pragma once

#include <memory>
#include <string>

#include "kernels/common/StateKernel.h"

namespace morvalen {

// A state kernel over one compute function of the shader library, named by its contract
// (`shaders::abi::<function>::name`): the stage classes derive from it, take over its constructor
// and add the bindings of their `setup`.
template <const char* const& Name>
class NamedStateKernel : public StateKernel {
public:
  NamedStateKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                   const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                   const std::string& library_path)
      : StateKernel(command_queue, Name, state, source, destination, wait_until_completed, library_path) {}
};

}  // namespace morvalen
