#pragma once

#include "color/stream/StreamTransform.h"

// The stream spaces that the colour benchmarks and the output probe run the input transform of.
namespace morvalen::bench {

// A display gamma: the curves only.
inline _MVLN_StreamSpace_ display_gamma() {
  _MVLN_StreamSpace_ space;
  space.id = "bench_gamma";
  space.transform_func.is_identity = false;
  space.transform_func.cs_params.gamma = ocio::MORVALEN_MLUT_FC::gamma_parameters;
  return space;
}

// A log curve with the gamma and a pair of matrices.
inline _MVLN_StreamSpace_ log_with_matrices() {
  _MVLN_StreamSpace_ space = display_gamma();
  space.id = "bench_log";
  space.transform_func.cs_params.log = {true,      10.0f,     0.24719f,  0.385537f, 5.555556f, 0.052272f,
                                        0.010591f, 0.149659f, 5.367655f, 0.092809f, 3.321928f};
  space.transform_func.cs_forward_matrix(0, 1) = 0.25f;
  space.transform_func.cs_inverse_matrix(0, 1) = -0.25f;
  return space;
}

}  // namespace morvalen::bench
