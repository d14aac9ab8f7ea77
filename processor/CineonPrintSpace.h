#pragma once

#include "common/StreamSpace.h"

namespace morvalen::processor {

// The stream colour space of the Cineon print-log transform that follows the print profile: no
// transform function, the Cineon log tables as its transform LUT (forward log to linear, inverse
// linear to log), id "cineon_print_log". The tables are shared with the process-wide Cineon
// records, not copied. One instance serves the process:
// SimpleSingleton<processor::cineon_print_space>::Instance().
struct cineon_print_space : _MVLN_StreamSpace_ {
  cineon_print_space();
};

}  // namespace morvalen::processor
