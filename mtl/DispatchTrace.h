#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "mtl/Types.h"

// A record of every dispatch the devices run, for tests that check which functions ran in which
// order with which arguments. Off by default; when off, a dispatch pays one relaxed atomic load.
namespace morvalen::mtl {

struct DispatchCommand;

struct TracedBinding {
  enum class Kind { texture, buffer, bytes };
  Kind kind;
  std::uint32_t index;
  const void* object = nullptr;  // texture or buffer: its handle
  Size size{};                   // texture: width, height, depth
  PixelFormat pixel_format = PixelFormat::invalid;
  TextureType texture_type = TextureType::type_2d;
  std::uint32_t usage = 0;            // texture: its usage bits
  std::size_t length = 0;             // buffer and bytes: their length
  std::vector<std::byte> bytes = {};  // bytes: the copy that was bound; buffer: its contents then

  // The bound bytes read as one T.
  template <typename T>
  T value() const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (bytes.size() < sizeof(T)) throw std::out_of_range("traced bytes shorter than the value");
    T result;
    std::memcpy(&result, bytes.data(), sizeof(T));
    return result;
  }
};

struct TracedDispatch {
  std::string function;
  const void* command_queue = nullptr;
  Size threadgroups;
  Size threads_per_threadgroup;
  std::vector<TracedBinding> bindings;  // textures by index, then buffers and bytes by index

  // The texture at that index, or the buffer or bytes at that buffer index; null when unbound.
  const TracedBinding* texture(std::uint32_t index) const;
  const TracedBinding* buffer(std::uint32_t index) const;
};

class DispatchTrace {
public:
  static void start();
  static void stop();
  static bool active();
  // The dispatches recorded since the trace started or was last cleared, in the order they ran.
  static std::vector<TracedDispatch> records();
  static void clear();

  // Called by the device for each dispatch it runs.
  static void record(const DispatchCommand& dispatch, const void* command_queue, const std::byte* byte_store);
};

// Starts a clear trace for the life of the object, then stops and clears it.
class ScopedDispatchTrace {
public:
  ScopedDispatchTrace();
  ~ScopedDispatchTrace();
  ScopedDispatchTrace(const ScopedDispatchTrace&) = delete;
  ScopedDispatchTrace& operator=(const ScopedDispatchTrace&) = delete;

  // The dispatches so far; only those on `command_queue` when it is given.
  std::vector<TracedDispatch> records(const void* command_queue = nullptr) const;
};

}  // namespace morvalen::mtl
