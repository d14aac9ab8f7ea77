/*
 * Reads parameter values from the host at the one time given at construction. Each getter first
 * sets a neutral result and lets the host overwrite it. So a missing protocol object and a host
 * call that writes nothing both give that neutral value, and the host's own return value is never
 * looked at.
 */
#include "fxplug/params/ParamRetrievalAPI.h"

#include <memory>

#include "fxplug/params/HostApi.h"
#include "fxplug/params/PopUpButtonState.h"

namespace morvalen::fxplug {

ParamRetrievalAPI::ParamRetrievalAPI(const sdk::APIManager* api_manager, sdk::CMTime time)
    : api_(detail::obtain_host_api<sdk::FxParameterRetrievalAPI_v7>(api_manager,
                                                                    "Unable to retrieve FxParameterRetrievalAPI_v6")),
      time_(time) {}

bool ParamRetrievalAPI::get_bool_value(ParamID id) const {
  bool value = false;
  if (api_ != nullptr) api_->get_bool_value(&value, id, time_);
  return value;
}

int ParamRetrievalAPI::get_int_value(ParamID id) const {
  int value = 0;
  if (api_ != nullptr) api_->get_int_value(&value, id, time_);
  return value;
}

// Floats are read through the double getter and then narrowed, so they share its 0.0 default.
float ParamRetrievalAPI::get_float_value(ParamID id) const { return static_cast<float>(get_double_value(id)); }

double ParamRetrievalAPI::get_double_value(ParamID id) const {
  double value = 0.0;
  if (api_ != nullptr) api_->get_float_value(&value, id, time_);
  return value;
}

std::string ParamRetrievalAPI::get_string_value(ParamID id) const {
  std::string value;
  // String reads carry no time, unlike the other value reads.
  if (api_ != nullptr) api_->get_string_parameter_value(&value, id);
  return value;
}

unsigned ParamRetrievalAPI::get_flags(ParamID id) const {
  sdk::ParameterFlags flags = 0;
  if (api_ != nullptr) api_->get_parameter_flags(&flags, id);
  return flags;
}

bool ParamRetrievalAPI::is_enabled(ParamID id) const {
  // Without a host object every parameter counts as enabled, so the flags are never fetched.
  if (api_ == nullptr) return true;
  return (get_flags(id) & param_disable_flag) == 0;
}

states::Position::Coord ParamRetrievalAPI::get_point_value(ParamID id) const {
  double x = 0.0;
  double y = 0.0;
  if (api_ != nullptr) api_->get_xy_value(&x, &y, id, time_);
  return {static_cast<float>(x), static_cast<float>(y)};
}

int ParamRetrievalAPI::get_custom_index_value(ParamID id) const {
  if (api_ == nullptr) return 0;
  std::shared_ptr<sdk::SecureCoding> value;
  api_->get_custom_parameter_value(&value, id, time_);
  // A value of any other class, or no value at all, gives index 0, the same result as a missing
  // host object.
  const auto* state = dynamic_cast<const PopUpButtonState*>(value.get());
  return state != nullptr ? state->index() : 0;
}

}  // namespace morvalen::fxplug
