#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "mtl/SystemDevices.h"

// Shared by the GPU tests: fresh devices, so that each test starts from empty queue pools and
// an empty pipeline cache for its queues, and the paths of the two library files.
namespace morvalen::test {

// The bundle's shader library file and the tests' own library file.
inline const std::string bundle_library_path = MORVALEN_TEST_BUNDLE_LIBRARY;
inline const std::string test_library_path = MORVALEN_TEST_SHADER_LIBRARY;

// A device attached for one test, with a registry id no other test uses.
inline std::shared_ptr<mtl::Device> attach_device(mtl::DeviceConfig config = {}) {
  static std::atomic<std::uint64_t> next{0x7E5700000000ull};
  config.registry_id = next++;
  return mtl::add_system_device(std::move(config));
}

}  // namespace morvalen::test
