/*
 * Thin wrappers that bind each parameter kind to host API calls through its stored id: add
 * declares, get reads and set writes through the matching creation, retrieval or setting call. The
 * custom pop-up also mirrors its entries, index and enabled flag into the pop-up registry. Every
 * get and set hands back the host or registry result unchanged, while add returns nothing.
 */
#include "fxplug/effects/Param.h"

#include "fxplug/popup/PopUpButtonRegistry.h"

namespace morvalen::fxplug {

// Visibility is a flag, not a value: hiding adds param_hide_mask through the setting API and
// showing removes it.
void set_shown(ParamSettingAPI& set, ParamID id, bool show) {
  if (show) {
    set.remove_flags(id, param_hide_mask);
  } else {
    set.set_flags(id, param_hide_mask);
  }
}

void Param::set_hidden(ParamSettingAPI& set, bool flag) const { set_shown(set, param_id_, flag); }

// Paired with add_end; the parameters declared between the two calls form the subgroup.
bool SubgroupParam::add_start(ParamCreationAPI& api, unsigned flags) const {
  return api.start_param_subgroup(name_, param_id_, flags);
}

bool SubgroupParam::add_end(ParamCreationAPI& api) const { return api.end_param_subgroup(); }

void FloatSliderParam::add(ParamCreationAPI& api, ParamCreationAPI::ValueLimits limits, double delta,
                           unsigned flags) const {
  api.add_float_slider(name_, param_id_, limits, delta, flags);
}

double FloatSliderParam::get(ParamRetrievalAPI& api) const { return api.get_double_value(param_id_); }

// Narrows the double to float without clamping.
float FloatSliderParam::get_float(ParamRetrievalAPI& api) const { return static_cast<float>(get(api)); }

// Clamps in double first and then narrows, so a host value of 7.5 against limits whose maximum is
// 5 yields 5.0f.
float FloatSliderParam::get_clamped(ParamRetrievalAPI& api, const ParamCreationAPI::ValueLimits& limits) const {
  return static_cast<float>(limits.clamp(get(api)));
}

bool FloatSliderParam::set(ParamSettingAPI& api, double value) const { return api.set_float_value(value, param_id_); }

void IntSliderParam::add(ParamCreationAPI& api, ParamCreationAPI::IntValueLimits limits, int delta,
                         unsigned flags) const {
  api.add_int_slider(name_, param_id_, limits, delta, flags);
}

int IntSliderParam::get(ParamRetrievalAPI& api) const { return api.get_int_value(param_id_); }

// The int counterpart of the float version; no narrowing is involved.
int IntSliderParam::get_clamped(ParamRetrievalAPI& api, const ParamCreationAPI::IntValueLimits& limits) const {
  return limits.clamp(get(api));
}

bool IntSliderParam::set(ParamSettingAPI& api, int value) const { return api.set_int_value(value, param_id_); }

void ToggleButtonParam::add(ParamCreationAPI& api, bool default_value, unsigned flags) const {
  api.add_toggle_button(name_, param_id_, default_value, flags);
}

bool ToggleButtonParam::get(ParamRetrievalAPI& api) const { return api.get_bool_value(param_id_); }

bool ToggleButtonParam::set(ParamSettingAPI& api, bool value) const { return api.set_bool_value(value, param_id_); }

void StringParam::add(ParamCreationAPI& api, const std::string& default_text, unsigned flags) const {
  api.add_string_param(name_, param_id_, default_text, flags);
}

std::string StringParam::get(ParamRetrievalAPI& api) const { return api.get_string_value(param_id_); }

bool StringParam::set(ParamSettingAPI& api, const std::string& text) const {
  return api.set_string_value(text, param_id_);
}

void PopupMenuParam::add(ParamCreationAPI& api, unsigned default_index, const std::vector<std::string>& entries,
                         unsigned flags) const {
  api.add_popup_menu(name_, param_id_, default_index, entries, flags);
}

// The selected position is read as an int, counted from the first entry; PresetEffect relies on
// this, with entry 0 being "Custom".
int PopupMenuParam::get(ParamRetrievalAPI& api) const { return api.get_int_value(param_id_); }

bool PopupMenuParam::set(ParamSettingAPI& api, int index) const { return api.set_int_value(index, param_id_); }

void CustomPopupMenuParam::add(ParamCreationAPI& api, int default_index, unsigned flags) const {
  api.add_custom_popup_param(name_, param_id_, default_index, flags);
}

// Custom pop-ups read and write through the custom index calls, not the int calls that
// PopupMenuParam uses.
int CustomPopupMenuParam::get(ParamRetrievalAPI& api) const { return api.get_custom_index_value(param_id_); }

bool CustomPopupMenuParam::set(ParamSettingAPI& api, int index) const {
  return api.set_custom_index_value(index, param_id_);
}

// Registers this id's view with its entry list and returns the registry's result.
bool CustomPopupMenuParam::reg_view(const sdk::APIManager* api_manager, PopUpButtonRegistry& registry,
                                    const std::vector<std::string>& entries) const {
  return registry.reg_popup_view(api_manager, param_id_, entries);
}

void CustomPopupMenuParam::update_view_index(PopUpButtonRegistry& registry, int index) const {
  registry.update_param_index(param_id_, index);
}

void CustomPopupMenuParam::update_view_entries(PopUpButtonRegistry& registry,
                                               const std::vector<std::string>& entries) const {
  registry.update_param_entries(param_id_, entries);
}

// Sets the entries, index and enabled flag as one state, unlike the two single-field updates
// above.
void CustomPopupMenuParam::update_view(PopUpButtonRegistry& registry, const std::vector<std::string>& entries,
                                       int index, bool enabled) const {
  registry.set_state(param_id_, {entries, index, enabled});
}

// The registry change is not undone when the host call fails.
bool CustomPopupMenuParam::set_enabled(ParamSettingAPI& set, PopUpButtonRegistry& registry, bool enabled) const {
  if (enabled) {
    registry.enable(param_id_);
    return set.enable(param_id_);
  }
  registry.disable(param_id_);
  return set.disable(param_id_);
}

}  // namespace morvalen::fxplug
