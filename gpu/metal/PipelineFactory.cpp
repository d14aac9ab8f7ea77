/*
 * Compiles a named kernel into a compute pipeline with its argument reflection. The library comes
 * from the given path, or device::get_lib_path() when none is given, and the device's default
 * library only when that path is empty too. The function is looked up by name, then under the
 * "Corvexa::" prefix, and every failure throws with a message naming the kernel.
 */
#include "gpu/metal/PipelineFactory.h"

#include <stdexcept>
#include <string>

#include "common/BundlePaths.h"
#include "common/Error.h"
#include "common/OutOfMemory.h"
#include "gpu/MemoryException.h"
#include "mtl/Device.h"

namespace morvalen::metal {

namespace {

std::shared_ptr<mtl::Library> open_library(mtl::Device* device, const std::string& kernel_name,
                                           const std::string& path) {
  if (!path.empty()) {
    // Preset so a null device still yields a message with a reason.
    std::string reason = "no device";
    auto library = device ? device->new_library_with_file(path, &reason) : nullptr;
    if (!library) {
      const std::string refusal = error_string("New library %s cannot be created for kernel %s: %s", path.c_str(),
                                               kernel_name.c_str(), reason.c_str());
      // A reason saying memory ran short becomes texture::out_of_memory, so callers can tell lack
      // of memory from a bad library.
      if (says_memory_ran_short(reason)) throw texture::out_of_memory(refusal);
      throw std::runtime_error(refusal);
    }
    return library;
  }
  if (auto library = device ? device->new_default_library() : nullptr) return library;
  throw std::runtime_error(
      error_string("Not New default library nor default_x86_64 cannot be created for kernel %s ", kernel_name.c_str()));
}

}  // namespace

PipelineState make_pipeline(mtl::Device* device, const std::string& kernel_name, const std::string& library_path) {
  const std::string path = library_path.empty() ? device::get_lib_path() : library_path;
  const std::shared_ptr<mtl::Library> library = open_library(device, kernel_name, path);

  std::shared_ptr<mtl::Function> function = library->new_function_with_name(kernel_name);
  if (!function) function = library->new_function_with_name("Corvexa::" + kernel_name);
  if (!function) {
    throw std::runtime_error(
        error_string("New kernel %s cannot be created from library %s", kernel_name.c_str(), path.c_str()));
  }

  mtl::ComputePipelineReflection reflection;
  std::string reason;
  // The device is not null here, because open_library throws on both of its paths when it is.
  auto pipeline =
      device->new_compute_pipeline_state(function, mtl::pipeline_option_argument_info, &reflection, &reason);
  if (!pipeline) {
    throw std::runtime_error(error_string("New pipeline cannot be created for %s from library %s: %s",
                                          kernel_name.c_str(), path.c_str(), reason.c_str()));
  }

  PipelineState state{std::move(pipeline), {}};
  for (const mtl::Argument& argument : reflection.arguments) {
    // The index is narrowed to int32, and the argument type is stored as the decimal text of its
    // numeric value.
    state.arguments.push_back(morvalen::Function::ArgInfo{argument.name, static_cast<std::int32_t>(argument.index),
                                                          std::to_string(static_cast<std::uint32_t>(argument.type))});
  }
  return state;
}

}  // namespace morvalen::metal
