/*
 * Implements the device's queries and factories. Family and size answers come from the
 * DeviceConfig the device was made with. Queues, textures and buffers receive shared_from_this().
 * Failures return null, with a reason in `error` when one is passed. The two counters grow only
 * when a library or pipeline is actually returned.
 */
#include "mtl/Device.h"

#include <algorithm>
#include <cstring>

#include "mtl/Buffer.h"
#include "mtl/CommandQueue.h"
#include "mtl/Texture.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::mtl {

// The constructor is private, so make_shared cannot reach it. Going through make also puts every
// Device under a shared_ptr, which the shared_from_this calls below require.
std::shared_ptr<Device> Device::make(DeviceConfig config) {
  return std::shared_ptr<Device>(new Device(std::move(config)));
}

bool Device::supports_family(GPUFamily family) const {
  // A device that cannot be asked reports no family at all, even the ones listed in its config.
  return answers_supports_family() && std::ranges::find(config_.families, family) != config_.families.end();
}

std::size_t Device::max_texture_dimension(TextureType type) const {
  // A 3D texture is capped at 2048 whatever the families. Otherwise an unaskable device gets
  // 16384, and an askable one gets 16384 if it supports any of the five families below, else 8192.
  // For example, the default config with only mac2 gives 16384.
  if (type == TextureType::type_3d) return 2048;
  if (!answers_supports_family()) return 16384;
  for (const GPUFamily family :
       {GPUFamily::apple3, GPUFamily::apple4, GPUFamily::apple5, GPUFamily::mac2, GPUFamily::mac_catalyst2}) {
    if (supports_family(family)) return 16384;
  }
  return 8192;
}

std::shared_ptr<CommandQueue> Device::new_command_queue() { return std::make_shared<CommandQueue>(shared_from_this()); }

std::shared_ptr<Library> Device::new_default_library() {
  if (!config_.has_default_library) return nullptr;
  ++libraries_made_;
  return std::make_shared<Library>(shaders::builtin_function_table());
}

std::shared_ptr<Library> Device::new_library_with_file(const std::string& path, std::string* error) {
  auto library = load_library_file(path, error);
  if (library) ++libraries_made_;
  return library;
}

std::shared_ptr<ComputePipelineState> Device::new_compute_pipeline_state(const std::shared_ptr<Function>& function,
                                                                         std::uint32_t options,
                                                                         ComputePipelineReflection* reflection,
                                                                         std::string* error) {
  const auto fail = [error](const char* reason) -> std::shared_ptr<ComputePipelineState> {
    if (error) *error = reason;
    return nullptr;
  };
  if (!function) return fail("no function");
  const shaders::FunctionEntry& entry = function->entry();
  if (!entry.run) return fail("the function has no code");
  const std::uint32_t total = entry.max_total_threads_per_threadgroup;
  const std::uint32_t width = entry.thread_execution_width;
  // Only totals of 1 to 1024 that are whole multiples of the width pass: 256 with width 32 passes,
  // but 100 with width 32 fails, because 100 % 32 = 4.
  if (total == 0 || total > 1024 || width == 0 || total % width != 0) {
    return fail("the function's threadgroup limits are not valid");
  }
  // The reflection is cleared and refilled only when both a reflection and the argument-info
  // option bit are given; otherwise it is left untouched.
  if (reflection && (options & pipeline_option_argument_info)) {
    reflection->arguments.clear();
    for (std::uint32_t i = 0; i < entry.argument_count; ++i) {
      const shaders::ArgumentInfo& argument = entry.arguments[i];
      reflection->arguments.push_back(Argument{argument.name, argument.index, argument.type});
    }
  }
  ++pipelines_made_;
  return std::make_shared<ComputePipelineState>(function, total, width);
}

bool Device::valid(const TextureDescriptor& descriptor) const {
  const std::size_t limit = max_texture_dimension(descriptor.texture_type);
  const auto within = [limit](std::size_t extent) { return extent >= 1 && extent <= limit; };
  if (bytes_per_texel(descriptor.pixel_format) == 0) return false;
  // Only single-mip, non-array textures are accepted. Each extent must lie in 1..limit for the
  // type, so a 3D depth of 2049 fails before the per-type checks.
  if (descriptor.mipmap_level_count != 1 || descriptor.array_length != 1) return false;
  if (!within(descriptor.width) || !within(descriptor.height) || !within(descriptor.depth)) return false;
  switch (descriptor.texture_type) {
    case TextureType::type_1d:
      return descriptor.height == 1 && descriptor.depth == 1;
    case TextureType::type_2d:
    case TextureType::type_2d_array:
      return descriptor.depth == 1;
    case TextureType::type_3d:
      return true;
  }
  return false;
}

std::shared_ptr<Texture> Device::new_texture(const TextureDescriptor& descriptor) {
  if (!valid(descriptor)) return nullptr;
  // At 16 bytes per texel, 1920 × 1080 × 1 gives 33,177,600 bytes.
  const std::size_t length =
      descriptor.width * descriptor.height * descriptor.depth * bytes_per_texel(descriptor.pixel_format);
  Storage storage(length);
  if (storage.empty()) return nullptr;
  return std::make_shared<Texture>(shared_from_this(), descriptor, std::move(storage));
}

std::shared_ptr<Buffer> Device::new_buffer(std::size_t length, std::uint32_t options) {
  if (length == 0 || length > max_buffer_length()) return nullptr;
  Storage storage(length);
  if (storage.empty()) return nullptr;
  return std::make_shared<Buffer>(shared_from_this(), options, std::move(storage));
}

std::shared_ptr<Buffer> Device::new_buffer(const void* bytes, std::size_t length, std::uint32_t options) {
  auto buffer = new_buffer(length, options);
  // With null bytes the buffer keeps its storage as made, reading as zeros.
  if (buffer && bytes) std::memcpy(buffer->gpu_contents(), bytes, length);
  return buffer;
}

}  // namespace morvalen::mtl
