/*
 * Defines the reflection records that list a compute function's arguments, and the pipeline state
 * that holds a shared Function with the threadgroup limits it was built with. run() passes an
 * argument table and grid straight to that function's entry point.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mtl/Library.h"
#include "shaders/abi/ShaderAbi.h"

namespace morvalen::mtl {

// One argument as the pipeline reflection reports it.
struct Argument {
  std::string name;
  std::uint32_t index;
  shaders::ArgumentType type;
};

struct ComputePipelineReflection {
  std::vector<Argument> arguments;
};

// A compute function ready to run, with its threadgroup limits.
class ComputePipelineState : public std::enable_shared_from_this<ComputePipelineState> {
public:
  ComputePipelineState(std::shared_ptr<const Function> function, std::uint32_t max_total_threads_per_threadgroup,
                       std::uint32_t thread_execution_width)
      : function_(std::move(function)),
        max_total_threads_(max_total_threads_per_threadgroup),
        execution_width_(thread_execution_width) {}

  const Function& function() const { return *function_; }
  std::uint32_t max_total_threads_per_threadgroup() const { return max_total_threads_; }
  std::uint32_t thread_execution_width() const { return execution_width_; }

  void run(const shaders::ArgumentTable& arguments, const shaders::Grid& grid) const {
    function_->entry().run(arguments, grid);
  }

private:
  // Shared ownership keeps the Function alive, and through it the Library it came from, for as
  // long as the pipeline lives.
  std::shared_ptr<const Function> function_;
  std::uint32_t max_total_threads_;
  std::uint32_t execution_width_;
};

}  // namespace morvalen::mtl
