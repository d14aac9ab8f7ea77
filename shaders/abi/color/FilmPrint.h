#pragma once

#include "shaders/abi/ShaderAbi.h"
#include "shaders/abi/color/FilmPrintLut.h"

// "kernel_film_print": applies the print LUT to the frame with a strength; colours beyond the
// LUT's lattice follow the print model of the settings the LUT was baked from.
namespace morvalen::shaders::abi::film_print {

inline constexpr const char* name = "kernel_film_print";

enum Argument : std::uint32_t {
  source = 0,       // texture
  destination = 1,  // texture
  lut = 2,          // texture: the print LUT (3D)
  strength = 3,     // bytes: float in [0, 1]
  // The print settings, as the bake takes them (film_print_lut).
  exposure = 4,
  print_film_emulation = 5,
  tonal_contrast = 6,
  print_density = 7,
  color_density = 8,
  print_model = 9,
};

inline constexpr film_print_lut::SettingIndexes settings{exposure, print_film_emulation, tonal_contrast,
                                                         print_density, color_density, print_model};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"lut", lut, ArgumentType::texture},
    {"strength", strength, ArgumentType::buffer, sizeof(float)},
    {"exposure", exposure, ArgumentType::buffer, sizeof(float)},
    {"print_film_emulation", print_film_emulation, ArgumentType::buffer, sizeof(bool)},
    {"tonal_contrast", tonal_contrast, ArgumentType::buffer, sizeof(float)},
    {"print_density", print_density, ArgumentType::buffer, sizeof(float)},
    {"color_density", color_density, ArgumentType::buffer, sizeof(float)},
    {"print_model", print_model, ArgumentType::buffer, sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::film_print
