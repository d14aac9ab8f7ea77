#pragma once

#include <cstddef>
#include <cstdint>

#include "shaders/abi/ShaderAbi.h"
#include "shaders/abi/StreamSpace.h"

// "kernel_stream_transform_ext": converts a frame between a stream colour space and the working
// space with the space's transform function and, optionally, its transform LUT.
namespace morvalen::shaders::abi::stream_transform {

inline constexpr const char* name = "kernel_stream_transform_ext";

enum Argument : std::uint32_t {
  source = 0,            // texture
  destination = 1,       // texture
  lut = 2,               // texture: the space's 3D transform LUT for this direction
  gamma = 3,             // bytes: MVLN_GammaParams
  log = 4,               // bytes: MVLN_LogParams
  forward_matrix = 5,    // bytes: 4×4 floats, column by column
  inverse_matrix = 6,    // bytes: 4×4 floats, column by column
  direction = 7,         // bytes: int32, 0 working to stream, 1 stream to working
  lut_enabled = 8,       // bytes: bool, whether the LUT applies
  function_enabled = 9,  // bytes: bool, whether the transform function applies
  impact = 10,           // bytes: float
};

inline constexpr std::int32_t direction_output = 0;
inline constexpr std::int32_t direction_input = 1;

// The gamma block (a gamma curve with a linear segment near black, the Rec.709 and sRGB form)
// and the log block (a camera-log curve with a linear segment near black) are the stream
// space's own records, shaders/abi/StreamSpace.h, bound as 28 and 44 bytes.
using GammaBlock = MVLN_GammaParams;
using LogBlock = MVLN_LogParams;

// A 4×4 matrix as bound: sixteen floats, column by column.
struct Matrix4 {
  float m[16];
};
static_assert(sizeof(Matrix4) == 64);

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"lut", lut, ArgumentType::texture},
    {"gamma", gamma, ArgumentType::buffer, sizeof(GammaBlock)},
    {"log", log, ArgumentType::buffer, sizeof(LogBlock)},
    {"forward_matrix", forward_matrix, ArgumentType::buffer, sizeof(Matrix4)},
    {"inverse_matrix", inverse_matrix, ArgumentType::buffer, sizeof(Matrix4)},
    {"direction", direction, ArgumentType::buffer, sizeof(std::int32_t)},
    {"lut_enabled", lut_enabled, ArgumentType::buffer, sizeof(bool)},
    {"function_enabled", function_enabled, ArgumentType::buffer, sizeof(bool)},
    {"impact", impact, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::stream_transform
