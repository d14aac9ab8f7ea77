#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gpu/Function.h"

namespace morvalen::mtl {
class ComputePipelineState;
class Device;
}  // namespace morvalen::mtl

namespace morvalen::metal {

// A compiled compute function and its argument list as the reflection reports it.
struct PipelineState {
  std::shared_ptr<const mtl::ComputePipelineState> pipeline;
  std::vector<morvalen::Function::ArgInfo> arguments;
};

// Finds the kernel in the shader library and compiles it, or throws std::runtime_error with a
// message made by error_string. The library is the file at `library_path` when one is given;
// otherwise the bundle's resource "default_x86_64.metallib"; otherwise the device's default
// library. Nothing is ever loaded from the working directory. The kernel is looked up by its
// name, then as "Corvexa::" + name.
PipelineState make_pipeline(mtl::Device* device, const std::string& kernel_name, const std::string& library_path);

}  // namespace morvalen::metal
