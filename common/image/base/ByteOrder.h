#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>

// Numbers as image files store them, and the rounding their sizes take.
namespace morvalen::image_codecs {

// The number of sizeof(T) bytes at `at`, stored least significant byte first.
template <std::unsigned_integral T>
T load_little_endian(const std::uint8_t* at) {
  T value{};
  std::memcpy(&value, at, sizeof value);
  return std::endian::native == std::endian::little ? value : std::byteswap(value);
}

// The number of sizeof(T) bytes at `at`, stored most significant byte first.
template <std::unsigned_integral T>
T load_big_endian(const std::uint8_t* at) {
  T value{};
  std::memcpy(&value, at, sizeof value);
  return std::endian::native == std::endian::big ? value : std::byteswap(value);
}

// The unsigned number of `size` bytes (at most 8) at `at`, in either order: for fields whose
// width the file itself gives.
inline std::uint64_t load_number(const std::uint8_t* at, unsigned size, bool big_endian) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i) value = value << 8 | at[big_endian ? i : size - 1 - i];
  return value;
}

// How many `step`s cover `value` (0 for a step of 0).
constexpr std::uint64_t divided_up(std::uint64_t value, std::uint64_t step) {
  return step == 0 ? 0 : value / step + (value % step != 0 ? 1 : 0);
}

// `value` rounded up to a whole number of `step`s.
constexpr std::uint64_t rounded_up(std::uint64_t value, std::uint64_t step) { return divided_up(value, step) * step; }

}  // namespace morvalen::image_codecs
