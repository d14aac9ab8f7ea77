/*
 * Sets up the Cineon print-log stream space: a transform whose function is an identity, with unit
 * matrices and default gamma and log parameters, so its conversion rests on the Cineon log tables
 * alone.
 */
#include "processor/CineonPrintSpace.h"

#include "common/CineonLog.h"

namespace morvalen::processor {

cineon_print_space::cineon_print_space() {
  type = MVLN_StreamSpace_Type_Transform;
  expandable = false;
  transform_func.is_identity = true;
  transform_func.cs_forward_matrix = math::float4x4(arma::fill::eye);
  transform_func.cs_inverse_matrix = math::float4x4(arma::fill::eye);
  transform_func.cs_params = MVLN_StreamSpace_Params{MVLN_GammaParams{}, MVLN_LogParams{}};
  transform_lut.is_identity = false;
  transform_lut.forward = ocio::CineonLog::forward::lut::params;
  transform_lut.inverse = ocio::CineonLog::inverse::lut::params;
  id = "cineon_print_log";
  name = "Cineon Film Log";
}

}  // namespace morvalen::processor
