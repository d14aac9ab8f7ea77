/*
 * Wraps the host's dynamic parameter protocol object, which is fetched once when the wrapper is
 * built. Each call forwards to the host, or returns false without calling when no object was
 * found.
 */
#include "fxplug/params/DynamicParamAPI.h"

#include "fxplug/params/HostApi.h"

namespace morvalen::fxplug {

DynamicParamAPI::DynamicParamAPI(const sdk::APIManager* api_manager)
    : api_(detail::obtain_host_api<sdk::FxDynamicParameterAPI_v3>(api_manager,
                                                                  "Unable to retrieve FxDynamicParameterAPI_v3")) {}

bool DynamicParamAPI::set_popup_menu_param(ParamID id, const std::vector<std::string>& entries,
                                           unsigned default_index) const {
  return api_ != nullptr && api_->set_popup_menu_parameter(id, entries, default_index);
}

}  // namespace morvalen::fxplug
