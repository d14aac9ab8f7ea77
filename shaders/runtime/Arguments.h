#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <initializer_list>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "shaders/abi/Formats.h"
#include "shaders/abi/ShaderAbi.h"
#include "shaders/runtime/Texture.h"

// The arguments bound to one dispatch, by index. Each accessor checks the binding once, when a
// function reads its arguments before its loops, and throws std::runtime_error when the binding
// is missing or does not fit.
namespace morvalen::shaders {

class Arguments {
public:
  explicit Arguments(const ArgumentTable& table) : table_(table) {}

  bool has_texture(std::uint32_t index) const { return index < argument_table_size && table_.textures[index].data; }
  bool has_buffer(std::uint32_t index) const { return index < argument_table_size && table_.buffers[index].data; }

  // A texture the function reads.
  Texture texture(std::uint32_t index) const { return Texture(texture_argument(index, usage::shader_read, "read")); }
  // A texture the function writes (and may read).
  Texture output(std::uint32_t index) const { return Texture(texture_argument(index, usage::shader_write, "written")); }

  // A value bound with bytes or in a buffer: the first sizeof(T) bytes.
  template <typename T>
  T value(std::uint32_t index) const {
    static_assert(std::is_trivially_copyable_v<T>);
    const BufferArgument& argument = buffer_argument(index, sizeof(T));
    T result;
    std::memcpy(&result, argument.data, sizeof(T));
    return result;
  }

  // A record bound with bytes whose bool members lie at the byte offsets `flags`. Each of those
  // bytes reads as true when it is not 0, as the host writes them, so that bound bytes never
  // become a bool holding neither value.
  template <typename T>
  T record(std::uint32_t index, std::initializer_list<std::size_t> flags) const {
    static_assert(std::is_trivially_copyable_v<T>);
    const BufferArgument& argument = buffer_argument(index, sizeof(T));
    std::array<unsigned char, sizeof(T)> bytes;
    std::memcpy(bytes.data(), argument.data, sizeof(T));
    for (std::size_t at : flags) bytes.at(at) = bytes.at(at) != 0 ? 1 : 0;
    return std::bit_cast<T>(bytes);
  }

  // A buffer as an array of T (its length rounded down to whole elements). Refused when its
  // start is not aligned for T.
  template <typename T>
  std::span<T> buffer(std::uint32_t index) const {
    static_assert(std::is_trivially_copyable_v<T>);
    const BufferArgument& argument = buffer_argument(index, 0);
    if (reinterpret_cast<std::uintptr_t>(argument.data) % alignof(T) != 0) {
      throw std::runtime_error("buffer argument " + std::to_string(index) + " is not aligned to " +
                               std::to_string(alignof(T)) + " bytes");
    }
    return {reinterpret_cast<T*>(argument.data), argument.length / sizeof(T)};
  }

private:
  const TextureArgument& texture_argument(std::uint32_t index, std::uint32_t usage, const char* how) const {
    if (!has_texture(index)) throw std::runtime_error("texture argument " + std::to_string(index) + " is not bound");
    const TextureArgument& argument = table_.textures[index];
    if ((argument.usage & usage) == 0) {
      throw std::runtime_error("texture argument " + std::to_string(index) + " cannot be " + how + ": usage " +
                               std::to_string(argument.usage));
    }
    return argument;
  }

  const BufferArgument& buffer_argument(std::uint32_t index, std::size_t length) const {
    if (!has_buffer(index)) throw std::runtime_error("buffer argument " + std::to_string(index) + " is not bound");
    const BufferArgument& argument = table_.buffers[index];
    if (argument.length < length) {
      throw std::runtime_error("buffer argument " + std::to_string(index) + " holds " +
                               std::to_string(argument.length) + " bytes, " + std::to_string(length) + " needed");
    }
    return argument;
  }

  const ArgumentTable& table_;
};

}  // namespace morvalen::shaders
