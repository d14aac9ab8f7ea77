#pragma once

#include <string>
#include <vector>

#include "fxplug/params/ParamID.h"
#include "fxplug/sdk/ApiManager.h"

namespace morvalen::fxplug {

// Changes a pop-up menu's entries through the host's dynamic parameter protocol.
class DynamicParamAPI {
public:
  explicit DynamicParamAPI(const sdk::APIManager* api_manager);

  bool ok() const { return api_ != nullptr; }
  sdk::FxDynamicParameterAPI_v3* native_api() const { return api_; }

  // False without a host object.
  bool set_popup_menu_param(ParamID id, const std::vector<std::string>& entries, unsigned default_index) const;

private:
  sdk::FxDynamicParameterAPI_v3* api_;
};

}  // namespace morvalen::fxplug
