#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Math.h"
#include "shaders/abi/StreamSpace.h"

namespace morvalen {

// A 3D LUT handed to the stream-space code (defined by the shader library, which reads it).
using shaders::abi::LutParams;

// Kind of a stream colour space; stored by number in the plug-in state.
enum MVLN_StreamSpace_Type : std::int32_t {
  MVLN_StreamSpace_Type_Transform = 0,  // defined by its transform function and LUTs
  MVLN_StreamSpace_Type_Camera = 30,    // the camera-profile input space
};

// Direction of a stream-space conversion.
enum MVLN_TransformDirection : std::int32_t {
  MVLN_TransformDirection_Output = 0,   // working space to stream space
  MVLN_TransformDirection_Input = 1,    // stream space to working space
  MVLN_TransformDirection_Profile = 2,  // what the film- and print-profile kernels pass
};

// The gamma and log parameter blocks, as the shader library receives them.
using shaders::abi::MVLN_GammaParams;
using shaders::abi::MVLN_LogParams;

struct MVLN_StreamSpace_Params {
  MVLN_GammaParams gamma;
  MVLN_LogParams log;
};

struct MVLN_StreamSpace_TransformFunc {
  bool is_identity;
  math::float4x4 cs_forward_matrix;
  math::float4x4 cs_inverse_matrix;
  MVLN_StreamSpace_Params cs_params;
};

struct MVLN_StreamSpace_TransformLut {
  bool is_identity;
  LutParams forward;
  LutParams inverse;
};

// A stream colour space: how a stream's pixels relate to the working space of the chain.
// Copies share the LUT data, which lives in process-wide tables.
struct _MVLN_StreamSpace_ {
  _MVLN_StreamSpace_();

  MVLN_StreamSpace_Type type;
  bool expandable;
  MVLN_StreamSpace_TransformFunc transform_func;
  MVLN_StreamSpace_TransformLut transform_lut;
  std::string id;
  std::string name;
};

// The identity LUT stub: disabled, size 1, four channels, pointing at four zero floats.
LutParams stream_space_transform_lut_identity();
// The default space: identity everywhere, id "rec_709_g22", name "Rec.709", not expandable.
_MVLN_StreamSpace_ stream_space_identity();

namespace ocio::MORVALEN_MLUT_FC {
// The display gamma of the built-in input spaces (base 10/9).
extern const MVLN_GammaParams gamma_parameters;
}  // namespace ocio::MORVALEN_MLUT_FC

// The 480-byte argument a Metal kernel receives for a stream space. Host pointers and string
// storage are left as zeros: the GPU reads only the numeric fields at their fixed offsets.
inline constexpr std::size_t stream_space_metal_argument_size = sizeof(shaders::abi::StreamSpaceImage);
std::array<std::byte, stream_space_metal_argument_size> stream_space_metal_argument(const _MVLN_StreamSpace_& space);

// The 236-byte packed form bound by the platform-neutral command encoder.
inline constexpr std::size_t stream_space_packed_argument_size = sizeof(shaders::abi::StreamSpacePacked);
std::array<std::byte, stream_space_packed_argument_size> stream_space_packed_argument(const _MVLN_StreamSpace_& space);

}  // namespace morvalen
