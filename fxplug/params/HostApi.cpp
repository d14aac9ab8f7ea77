/*
 * Finds a host protocol object through the API manager and logs the given text when it is missing.
 * The template is defined only in this file, so it is instantiated explicitly for the five
 * protocols the wrappers ask for.
 */
#include "fxplug/params/HostApi.h"

#include "common/posix/SystemLog.h"

namespace morvalen::fxplug::detail {

template <class P>
P* obtain_host_api(const sdk::APIManager* api_manager, const char* missing_text) {
  P* api = api_manager != nullptr ? api_manager->api_for_protocol<P>() : nullptr;
  if (api == nullptr) posix::system_log("%s", missing_text);
  return api;
}

// Without these explicit instantiations, callers that see only the header declaration would fail
// to link.
template sdk::FxParameterCreationAPI_v5* obtain_host_api(const sdk::APIManager*, const char*);
template sdk::FxParameterRetrievalAPI_v7* obtain_host_api(const sdk::APIManager*, const char*);
template sdk::FxParameterSettingAPI_v6* obtain_host_api(const sdk::APIManager*, const char*);
template sdk::FxDynamicParameterAPI_v3* obtain_host_api(const sdk::APIManager*, const char*);
template sdk::FxCustomParameterActionAPI_v4* obtain_host_api(const sdk::APIManager*, const char*);

}  // namespace morvalen::fxplug::detail
