#pragma once

#include <cstddef>
#include <cstdint>

#include "shaders/abi/ShaderAbi.h"
#include "shaders/abi/filters/ChannelTransform.h"

// "image_to_channel_planes" splits every channel that has a plane bound out of the source, in
// one read of it; "channel_planes_to_image" merges every bound plane into the destination, in
// one write of it. The planes are floats (width × height, row after row), all of one size; a
// channel without a plane is left out of the split, and takes the image's value in the merge.
namespace morvalen::shaders::abi::channel_planes {

inline constexpr const char* split_name = "image_to_channel_planes";
inline constexpr const char* merge_name = "channel_planes_to_image";

// The planes' size and each channel's transform into (split) or out of (merge) its plane.
struct Layout {
  std::int32_t width;
  std::int32_t height;
  ChannelTransformRecord transform[4];
};
static_assert(sizeof(Layout) == 88);
static_assert(offsetof(Layout, width) == 0);
static_assert(offsetof(Layout, height) == 4);
static_assert(offsetof(Layout, transform) == 8);

namespace split {

enum Argument : std::uint32_t {
  source = 0,  // texture
  layout = 1,  // Layout
};
// Channel c's plane, a buffer of floats; unbound for a channel left out.
constexpr std::uint32_t plane(std::uint32_t c) { return 2 + c; }

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},  {"layout", layout, ArgumentType::buffer, sizeof(Layout)},
    {"plane0", plane(0), ArgumentType::buffer}, {"plane1", plane(1), ArgumentType::buffer},
    {"plane2", plane(2), ArgumentType::buffer}, {"plane3", plane(3), ArgumentType::buffer},
};

}  // namespace split

namespace merge {

enum Argument : std::uint32_t {
  image = 0,        // texture read: the values of the channels without a plane
  destination = 1,  // texture written: the image's size and format, half-float or float (may be the image)
  layout = 2,       // Layout
};
// Channel c's plane, a buffer of floats; unbound for a channel that takes the image's value.
constexpr std::uint32_t plane(std::uint32_t c) { return 3 + c; }

inline constexpr ArgumentInfo arguments[] = {
    {"image", image, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
    {"layout", layout, ArgumentType::buffer, sizeof(Layout)},
    {"plane0", plane(0), ArgumentType::buffer},
    {"plane1", plane(1), ArgumentType::buffer},
    {"plane2", plane(2), ArgumentType::buffer},
    {"plane3", plane(3), ArgumentType::buffer},
};

}  // namespace merge

}  // namespace morvalen::shaders::abi::channel_planes
