#pragma once

#include <memory>
#include <string>

#include "gpu/Kernel.h"
#include "state/State.h"

namespace morvalen {

// The common form of a state-driven stage: a kernel with its own copy of the render state. The
// copy is taken at construction and replaced by `update_state`; every value bound from it is
// derived in `setup`, each time the kernel runs, so a run always binds the latest state.
class StateKernel : public Kernel {
public:
  StateKernel(const void* command_queue, const std::string& kernel_name, const State& state,
              const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
              bool wait_until_completed, const std::string& library_path);
  ~StateKernel() override;

  void update_state(const State& state);
  const State& get_state() const { return state_; }

protected:
  State state_;
};

}  // namespace morvalen
