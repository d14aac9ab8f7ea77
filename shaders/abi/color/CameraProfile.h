#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_morvalen_camera_profile": the camera profile's 3D LUT applied to the frame.
namespace morvalen::shaders::abi::camera_profile {

inline constexpr const char* name = "kernel_morvalen_camera_profile";

enum Argument : std::uint32_t {
  source = 0,       // texture
  destination = 1,  // texture
  lut = 2,          // texture: the profile's 3D LUT, bound only when the profile has one
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"lut", lut, ArgumentType::texture},
};

}  // namespace morvalen::shaders::abi::camera_profile
