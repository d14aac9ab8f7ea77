#pragma once

#include <cstdint>

// Enumerations of the render state that the kernels read and the plug-in state stores by
// number. The numbers are fixed by stored documents.
namespace morvalen {

// How a colour adjustment is blended (the colour head, the expand colour mode).
enum MVLN_BlendingMode : std::int32_t {
  MVLN_BlendingMode_Normal = 0,
  MVLN_BlendingMode_Luma = 1,
};

// The print stage's exposure model. Its numbers mean what the print kernels make of them; the
// state stores and returns them unchanged.
enum MVLN_PrintExposureModel : std::int32_t {};

// Settings of an exported cube LUT.
struct CLutCubeOutput {
  struct Options {
    enum Resolution : std::int32_t {
      Small = 0,   // 17 points per axis
      Normal = 1,  // 33 points per axis
    };
  };
};

}  // namespace morvalen
