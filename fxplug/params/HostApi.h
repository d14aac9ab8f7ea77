#pragma once

#include "fxplug/sdk/ApiManager.h"

namespace morvalen::fxplug::detail {

// The host object of protocol P from `api_manager` (which may be null), or null; writes
// `missing_text` to the system log when there is none.
template <class P>
P* obtain_host_api(const sdk::APIManager* api_manager, const char* missing_text);

}  // namespace morvalen::fxplug::detail
