#pragma once

#include <cstdint>
#include <iterator>

#include "shaders/abi/ModeSet.h"
#include "shaders/abi/ShaderAbi.h"

// "kernel_bilinear", "kernel_bicubic" and "kernel_box_average": the source resampled into the
// destination at the destination's size, one function per resampling mode. The mode is also
// bound as a 32-bit integer to the functions that resample their inputs (kernel_blend).
namespace morvalen::shaders::abi::resample {

enum Mode : std::int32_t {
  bilinear = 0,     // tent filter
  bicubic = 1,      // Catmull-Rom
  box_average = 2,  // exact area mean
};

inline constexpr ModeSet<Mode> modes{bilinear, box_average, "0 (bilinear), 1 (bicubic) or 2 (box average)"};

// The function of each mode, in the order of Mode.
inline constexpr const char* names[] = {"kernel_bilinear", "kernel_bicubic", "kernel_box_average"};
static_assert(std::size(names) == box_average + 1);

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
};

}  // namespace morvalen::shaders::abi::resample
