/*
 * A fixture that gives each test its own attached device and one command queue on it, plus helpers
 * that make pipelines by function name and textures for compute passes. The fields are initialized
 * in declaration order, so the device exists before the queue is made from it.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mtl/Buffer.h"
#include "mtl/CommandBuffer.h"
#include "mtl/CommandQueue.h"
#include "mtl/SystemDevices.h"
#include "mtl/Texture.h"
#include "support/GpuTest.h"

namespace morvalen::mtl::test {

// A device of its own with one queue, and pipelines from the built-in and the test libraries.
class MtlTest : public ::testing::Test {
protected:
  // Loads the library anew on each call. A missing library or function passes nullptr on, and the
  // pipeline call then returns nullptr.
  std::shared_ptr<ComputePipelineState> pipeline(const std::string& name, bool from_test_library = false) {
    const auto library = from_test_library ? device->new_library_with_file(morvalen::test::test_library_path)
                                           : device->new_default_library();
    const auto function = library ? library->new_function_with_name(name) : nullptr;
    return device->new_compute_pipeline_state(function, 0, nullptr);
  }

  std::shared_ptr<Texture> texture(PixelFormat format, std::size_t width, std::size_t height) {
    TextureDescriptor descriptor;
    descriptor.pixel_format = format;
    descriptor.width = width;
    descriptor.height = height;
    // Read and write usage lets the texture serve as a pass's source or destination.
    descriptor.usage = usage::shader_read | usage::shader_write;
    return device->new_texture(descriptor);
  }

  // It must stay declared before queue, because queue's initializer calls through it.
  std::shared_ptr<Device> device = morvalen::test::attach_device();
  std::shared_ptr<CommandQueue> queue = device->new_command_queue();
};

}  // namespace morvalen::mtl::test
