#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mtl/ComputePipelineState.h"
#include "mtl/Library.h"
#include "mtl/TextureDescriptor.h"
#include "mtl/Types.h"

namespace morvalen::mtl {

class Buffer;
class CommandQueue;
class Texture;

// What a device is: the engine's CPU device by default; tests describe others.
struct DeviceConfig {
  std::uint64_t registry_id = 0;
  std::string name = "Morvalen CPU";
  bool has_unified_memory = true;
  // Whether the device can be asked which GPU families it supports at all.
  bool answers_supports_family = true;
  std::vector<GPUFamily> families = {GPUFamily::mac2};
  // Whether the engine's built-in shader library is the device's default library.
  bool has_default_library = true;
  std::size_t max_buffer_length = std::size_t{1} << 32;
};

// A compute device. Everything made on it keeps it alive. (gpu/Device.h holds the GPU layer's
// functions over device handles, gpu/metal/Device.h their Metal back end.)
class Device : public std::enable_shared_from_this<Device> {
public:
  static std::shared_ptr<Device> make(DeviceConfig config);

  std::uint64_t registry_id() const { return config_.registry_id; }
  const std::string& name() const { return config_.name; }
  bool has_unified_memory() const { return config_.has_unified_memory; }
  bool answers_supports_family() const { return config_.answers_supports_family; }
  bool supports_family(GPUFamily family) const;
  std::size_t max_buffer_length() const { return config_.max_buffer_length; }
  // The largest width, height or depth a texture of that type may have on this device.
  std::size_t max_texture_dimension(TextureType type) const;

  std::shared_ptr<CommandQueue> new_command_queue();

  // The engine's built-in library, or null for a device without a default library.
  std::shared_ptr<Library> new_default_library();
  // The library file at `path`, or null with the reason in `error`.
  std::shared_ptr<Library> new_library_with_file(const std::string& path, std::string* error = nullptr);
  // Null, with the reason in `error`, when the function cannot run here. With
  // pipeline_option_argument_info in `options` the reflection receives the argument list.
  std::shared_ptr<ComputePipelineState> new_compute_pipeline_state(const std::shared_ptr<Function>& function,
                                                                   std::uint32_t options,
                                                                   ComputePipelineReflection* reflection,
                                                                   std::string* error = nullptr);

  // Null when the descriptor is not valid on this device or memory is exhausted.
  std::shared_ptr<Texture> new_texture(const TextureDescriptor& descriptor);
  // Whether the descriptor is valid on this device: new_texture() then fails only for want of
  // memory.
  bool valid(const TextureDescriptor& descriptor) const;
  // Null for a length of 0, above max_buffer_length, or when memory is exhausted.
  std::shared_ptr<Buffer> new_buffer(std::size_t length, std::uint32_t options);
  std::shared_ptr<Buffer> new_buffer(const void* bytes, std::size_t length, std::uint32_t options);

  // How many libraries and pipelines this device has made.
  std::size_t libraries_made() const { return libraries_made_.load(); }
  std::size_t pipelines_made() const { return pipelines_made_.load(); }

private:
  explicit Device(DeviceConfig config) : config_(std::move(config)) {}

  DeviceConfig config_;
  std::atomic<std::size_t> libraries_made_{0};
  std::atomic<std::size_t> pipelines_made_{0};
};

}  // namespace morvalen::mtl
