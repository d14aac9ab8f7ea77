#pragma once

#include <string>

#include "fxplug/params/ParamID.h"
#include "fxplug/sdk/ApiManager.h"

namespace morvalen::fxplug {

// Writes parameter values and flags at the time of one host call through the host's setting
// protocol. Each operation returns whether the host did it; without a host object, false. The
// value comes before the id in value writes and after it in flag changes.
class ParamSettingAPI {
public:
  ParamSettingAPI(const sdk::APIManager* api_manager, sdk::CMTime time);

  bool ok() const { return api_ != nullptr; }
  sdk::FxParameterSettingAPI_v6* native_api() const { return api_; }
  const sdk::CMTime& time() const { return time_; }

  bool set_bool_value(bool value, ParamID id) const;
  bool set_int_value(int value, ParamID id) const;
  bool set_float_value(double value, ParamID id) const;
  bool set_string_value(const std::string& text, ParamID id) const;
  // Sends a new PopUpButtonState holding `index`.
  bool set_custom_index_value(int index, ParamID id) const;
  bool enable(ParamID id) const;
  bool disable(ParamID id) const;
  bool set_enabled(ParamID id, bool enabled) const;
  // Adds `flags` to the parameter's flags.
  bool set_flags(ParamID id, unsigned flags) const;
  bool remove_flags(ParamID id, unsigned flags) const;

private:
  sdk::FxParameterSettingAPI_v6* api_;
  sdk::CMTime time_;
};

}  // namespace morvalen::fxplug
