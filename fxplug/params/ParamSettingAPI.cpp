/*
 * Writes parameter values and flags to the host at the time given at construction. Each operation
 * returns false at once when the setting protocol object was not found; otherwise it returns the
 * host's own result. Enabling and disabling are done by removing or adding only the disable flag.
 */
#include "fxplug/params/ParamSettingAPI.h"

#include <memory>

#include "fxplug/params/HostApi.h"
#include "fxplug/params/PopUpButtonState.h"

namespace morvalen::fxplug {

ParamSettingAPI::ParamSettingAPI(const sdk::APIManager* api_manager, sdk::CMTime time)
    : api_(detail::obtain_host_api<sdk::FxParameterSettingAPI_v6>(api_manager,
                                                                  "Could not retrieve FxParameterSettingAPI_v6")),
      time_(time) {}

bool ParamSettingAPI::set_bool_value(bool value, ParamID id) const {
  return api_ != nullptr && api_->set_bool_value(value, id, time_);
}

bool ParamSettingAPI::set_int_value(int value, ParamID id) const {
  return api_ != nullptr && api_->set_int_value(value, id, time_);
}

bool ParamSettingAPI::set_float_value(double value, ParamID id) const {
  return api_ != nullptr && api_->set_float_value(value, id, time_);
}

bool ParamSettingAPI::set_string_value(const std::string& text, ParamID id) const {
  // String writes carry no time, unlike the other value writes.
  return api_ != nullptr && api_->set_string_parameter_value(text, id);
}

bool ParamSettingAPI::set_custom_index_value(int index, ParamID id) const {
  // Each write sends a new PopUpButtonState rather than changing an object the host already holds.
  return api_ != nullptr && api_->set_custom_parameter_value(std::make_shared<PopUpButtonState>(index), id, time_);
}

bool ParamSettingAPI::enable(ParamID id) const { return remove_flags(id, param_disable_flag); }

bool ParamSettingAPI::disable(ParamID id) const { return set_flags(id, param_disable_flag); }

// For example, set_enabled(id, false) adds param_disable_flag (4) to the parameter, and
// set_enabled(id, true) removes it.
bool ParamSettingAPI::set_enabled(ParamID id, bool enabled) const { return enabled ? enable(id) : disable(id); }

bool ParamSettingAPI::set_flags(ParamID id, unsigned flags) const {
  return api_ != nullptr && api_->add_flags(flags, id);
}

bool ParamSettingAPI::remove_flags(ParamID id, unsigned flags) const {
  // Removes only the bits given in flags; the parameter's other flags are not named in the call.
  return api_ != nullptr && api_->remove_flags(flags, id);
}

}  // namespace morvalen::fxplug
