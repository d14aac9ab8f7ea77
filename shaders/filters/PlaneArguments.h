#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "shaders/runtime/Arguments.h"

// Reading the plane arguments of the channel and convolution functions: a plane is a buffer of
// width × height floats, row after row.
namespace morvalen::shaders {

struct PlaneSize {
  std::size_t width;
  std::size_t height;
};

// The plane size given as two ints; negative sizes are refused. A plane without rows or without
// columns holds nothing, however long its other side: it is 0 x 0, so that no function sizes its
// work by that side.
inline PlaneSize plane_size(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) {
    throw std::runtime_error("plane size " + std::to_string(width) + " x " + std::to_string(height) + " is negative");
  }
  if (width == 0 || height == 0) return {0, 0};
  return {static_cast<std::size_t>(width), static_cast<std::size_t>(height)};
}

inline PlaneSize plane_size(const Arguments& args, std::uint32_t width_index, std::uint32_t height_index) {
  return plane_size(args.value<std::int32_t>(width_index), args.value<std::int32_t>(height_index));
}

// The plane buffer at `index`, refused when it holds fewer floats than the plane needs.
inline std::span<float> plane_buffer(const Arguments& args, std::uint32_t index, PlaneSize size) {
  const std::span<float> plane = args.buffer<float>(index);
  if (plane.size() / (size.width == 0 ? 1 : size.width) < size.height) {
    throw std::runtime_error("plane buffer " + std::to_string(index) + " holds " + std::to_string(plane.size()) +
                             " floats, less than " + std::to_string(size.width) + " x " + std::to_string(size.height));
  }
  return plane;
}

// The channel index bound as an int: 0 to 3.
inline int channel_index(const Arguments& args, std::uint32_t index) {
  const std::int32_t channel = args.value<std::int32_t>(index);
  if (channel < 0 || channel > 3)
    throw std::runtime_error("channel index " + std::to_string(channel) + " is not 0 to 3");
  return channel;
}

}  // namespace morvalen::shaders
