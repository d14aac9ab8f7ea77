/*
 * Implements the wrapper that declares parameters. Each call checks that the creation protocol
 * object was found at construction, then passes its arguments straight to the host, so a missing
 * object gives false and makes no host call. Float slider limits are put in order inside
 * ValueLimits before they reach the host. A custom pop-up is given a new PopUpButtonState that
 * holds its default index.
 */
#include "fxplug/params/ParamCreationAPI.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "fxplug/params/HostApi.h"
#include "fxplug/params/PopUpButtonState.h"

namespace morvalen::fxplug {

// The bounds may come in either order, and the default is kept as given even when it falls outside
// them. For example, (0.5, 2, -1) gives min -1, max 2 and value 0.5.
ParamCreationAPI::ValueLimits::ValueLimits(double default_value, double bound_a, double bound_b)
    : value(default_value), min(std::min(bound_a, bound_b)), max(std::max(bound_a, bound_b)) {}

double ParamCreationAPI::ValueLimits::clamp(double read) const {
  // std::clamp compares NaN false both ways and would return NaN unchanged, so NaN is mapped to
  // min first. For example, with range [-1, 2], NaN gives -1 and 3.5 gives 2.
  if (std::isnan(read)) return min;
  // std::clamp needs min <= max, which the constructor's ordering provides.
  return std::clamp(read, min, max);
}

ParamCreationAPI::ParamCreationAPI(const sdk::APIManager* api_manager)
    : api_(detail::obtain_host_api<sdk::FxParameterCreationAPI_v5>(api_manager,
                                                                   "Unable to retrieve FxParameterCreationAPI_v5")) {}

bool ParamCreationAPI::start_param_subgroup(const std::string& name, ParamID id, unsigned flags) const {
  return api_ != nullptr && api_->start_parameter_subgroup(name, id, flags);
}

bool ParamCreationAPI::end_param_subgroup() const { return api_ != nullptr && api_->end_parameter_subgroup(); }

bool ParamCreationAPI::add_popup_menu(const std::string& name, ParamID id, unsigned default_index,
                                      const std::vector<std::string>& entries, unsigned flags) const {
  return api_ != nullptr && api_->add_popup_menu(name, id, default_index, entries, flags);
}

bool ParamCreationAPI::add_string_param(const std::string& name, ParamID id, const std::string& default_text,
                                        unsigned flags) const {
  return api_ != nullptr && api_->add_string_parameter(name, id, default_text, flags);
}

bool ParamCreationAPI::add_int_slider(const std::string& name, ParamID id, IntValueLimits limits, int delta,
                                      unsigned flags) const {
  // IntValueLimits goes to the host as given; unlike ValueLimits, nothing puts its min and max in
  // order.
  return api_ != nullptr &&
         api_->add_int_slider(name, id, limits.value, limits.min, limits.max, limits.min, limits.max, delta, flags);
}

bool ParamCreationAPI::add_float_slider(const std::string& name, ParamID id, ValueLimits limits, double delta,
                                        unsigned flags) const {
  // The range reaches the host in the order the ValueLimits constructor gave it, once as the
  // parameter range and once as the slider range.
  return api_ != nullptr &&
         api_->add_float_slider(name, id, limits.value, limits.min, limits.max, limits.min, limits.max, delta, flags);
}

bool ParamCreationAPI::add_toggle_button(const std::string& name, ParamID id, bool default_value,
                                         unsigned flags) const {
  return api_ != nullptr && api_->add_toggle_button(name, id, default_value, flags);
}

bool ParamCreationAPI::add_push_button(const std::string& name, ParamID id, sdk::Selector selector,
                                       unsigned flags) const {
  // The selector is taken by value, so it is moved into the host call rather than copied again.
  return api_ != nullptr && api_->add_push_button(name, id, std::move(selector), flags);
}

bool ParamCreationAPI::add_point_parameter(const std::string& name, ParamID id, states::Position::Coord default_point,
                                           unsigned flags) const {
  // The point is passed to the host as two separate coordinates, x then y.
  return api_ != nullptr && api_->add_point_parameter(name, id, default_point.x, default_point.y, flags);
}

bool ParamCreationAPI::add_custom_popup_param(const std::string& name, ParamID id, int default_index,
                                              unsigned flags) const {
  // The host gets a shared PopUpButtonState whose index starts at default_index. Later reads and
  // writes of the index go through get_custom_index_value and set_custom_index_value.
  return api_ != nullptr &&
         api_->add_custom_parameter(name, id, std::make_shared<PopUpButtonState>(default_index), flags);
}

}  // namespace morvalen::fxplug
