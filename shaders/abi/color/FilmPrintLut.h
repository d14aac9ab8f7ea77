#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_film_print_lut": bakes the print model into a 3D LUT.
namespace morvalen::shaders::abi::film_print_lut {

inline constexpr const char* name = "kernel_film_print_lut";

enum Argument : std::uint32_t {
  identity = 0,              // texture: an identity 3D LUT
  target = 1,                // texture: the print LUT, written whole
  exposure = 2,              // bytes: float, stops
  print_film_emulation = 3,  // bytes: bool
  tonal_contrast = 4,        // bytes: float, normalised
  print_density = 5,         // bytes: float
  color_density = 6,         // bytes: float, normalised
  print_model = 7,           // bytes: int32, the exposure model
};

// Exposure models: where exposure enters the print.
inline constexpr std::int32_t model_after_print = 100;    // a gain of the printed result
inline constexpr std::int32_t model_printer_light = 200;  // printer light, before the tone curve

// Where a function finds the print model's settings among its arguments: the bake at 2 to 7, the
// print stage (film_print) at 4 to 9.
struct SettingIndexes {
  std::uint32_t exposure, print_film_emulation, tonal_contrast, print_density, color_density, print_model;
};
inline constexpr SettingIndexes settings{exposure, print_film_emulation, tonal_contrast,
                                         print_density, color_density, print_model};

inline constexpr ArgumentInfo arguments[] = {
    {"identity", identity, ArgumentType::texture},
    overwritten_texture("target", target),
    {"exposure", exposure, ArgumentType::buffer, sizeof(float)},
    {"print_film_emulation", print_film_emulation, ArgumentType::buffer, sizeof(bool)},
    {"tonal_contrast", tonal_contrast, ArgumentType::buffer, sizeof(float)},
    {"print_density", print_density, ArgumentType::buffer, sizeof(float)},
    {"color_density", color_density, ArgumentType::buffer, sizeof(float)},
    {"print_model", print_model, ArgumentType::buffer, sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::film_print_lut
