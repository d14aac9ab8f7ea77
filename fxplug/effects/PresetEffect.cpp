/*
 * Generic preset-driven effect: the constructor turns a layout and a preset list into parameter
 * objects and defaults. add_params declares a pop-up of "Custom" plus the preset names, followed
 * by hidden detail parameters. update_plugin_state copies clamped values into the state's record,
 * and param_changed applies the chosen preset and shows details only for Custom.
 */
#include "fxplug/effects/PresetEffect.h"

#include <cstddef>

namespace morvalen::fxplug {

namespace {

// The default preset: the one the list indexes for its default id (the last of equal ids), or
// the state defaults.
template <class Record, class List>
Record default_profile_of(const List& presets, const Record& fallback) {
  const auto indexed = presets.find_profile(presets.default_id);
  return indexed ? indexed->profile : fallback;
}

// The pop-up's default: 1 + the position of the first preset with the default id; 0 ("Custom")
// when there is none.
template <class Item>
unsigned default_index_of(const std::vector<Item>& presets, const std::string& default_id) {
  // Presets [a, b, c] with default id b give 2, because entry 0 is Custom and preset i sits at
  // entry i + 1.
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (presets[i].id == default_id) return static_cast<unsigned>(i + 1);
  }
  return 0;
}

}  // namespace

// The initialisers read presets_, default_id_ and default_profile_, so these must be declared
// before default_index_ and period_limits_; the period defaults to the default preset's period,
// within min_period and max_period.
template <class Record, class List>
PresetEffect<Record, List>::PresetEffect(SuiteMask mask, const Layout& layout, const List& presets)
    : Effect(mask),
      group_bit_(layout.group_bit),
      record_(layout.record),
      group_(layout.group_name, layout.group),
      profile_("Profile", layout.profile),
      period_("Period", layout.period),
      enabled_("Enabled", layout.enabled),
      profile_id_("Profile id", layout.profile_id),
      presets_(presets.profiles),
      default_id_(presets.default_id),
      default_profile_(default_profile_of(presets, default_state().*layout.record)),
      default_index_(default_index_of(presets_, default_id_)),
      period_limits_{default_profile_.period, min_period, max_period} {
  // A copy, because the layout accessors take a non-const record; each slider's declared limits
  // come from the default preset's Limits.
  Record defaults = default_profile_;
  add_profile_details_id(layout.period);
  for (const auto& slider : layout.sliders) {
    sliders_.push_back(
        {{slider.name, slider.id}, slider.limits, ParamCreationAPI::ValueLimits(slider.limits(defaults))});
    add_profile_details_id(slider.id);
  }
  for (const auto& checkbox : layout.checkboxes) {
    checkboxes_.push_back({{checkbox.name, checkbox.id}, checkbox.flag, checkbox.preset_before});
    add_profile_details_id(checkbox.id);
  }
}

template <class Record, class List>
bool PresetEffect<Record, List>::add_params(ParamCreationAPI& api) {
  // Details start with the hide mask; param_changed removes it when Custom is chosen.
  group_.add_start(api, 0);
  std::vector<std::string> entries{"Custom"};
  entries.reserve(presets_.size() + 1);
  for (const auto& preset : presets_) entries.push_back(preset.name);
  profile_.add(api, default_index_, entries, 0);
  period_.add(api, period_limits_, 1, param_hide_mask);
  for (const auto& slider : sliders_) slider.param.add(api, slider.declared, 1.0, param_hide_mask);
  for (const auto& checkbox : checkboxes_) checkbox.param.add(api, default_profile_.*checkbox.flag, param_hide_mask);
  // Enabled defaults to true when the state default's flag is set, else when the enabled mask
  // includes this group's bit.
  enabled_.add(api, group_enabled((default_state().*record_).enabled, group_bit_), 0);
  group_.add_end(api);
  profile_id_.add(api, default_id_, param_hide_mask);
  return true;
}

template <class Record, class List>
bool PresetEffect<Record, List>::update_plugin_state(ParamRetrievalAPI& api, PluginState& state) {
  Record& record = state.*record_;
  record.enabled = enabled_.get(api);
  // A disabled group returns here, so the record's other fields keep the values of the state
  // passed in.
  if (!record.enabled) return true;
  record.period = period_.get_clamped(api, period_limits_);
  for (const auto& slider : sliders_) slider.limits(record).value = slider.param.get_clamped(api, slider.declared);
  for (const auto& checkbox : checkboxes_) record.*checkbox.flag = checkbox.param.get(api);
  return true;
}

template <class Record, class List>
bool PresetEffect<Record, List>::param_changed(ParamID id, ParamRetrievalAPI& get, ParamSettingAPI& set,
                                               DynamicParamAPI& /*dynamic*/, PopUpButtonRegistry& /*registry*/) {
  if (id != profile_.param_id()) return true;
  const int choice = profile_.get(get);
  const Item* preset = preset_for(choice);
  // With three presets, choice 2 stores the second preset's id and writes its values, while choice
  // 0 stores "custom", writes nothing and shows the details.
  profile_id_.set(set, preset != nullptr ? preset->id : "custom");
  if (preset != nullptr) apply_preset(set, preset->profile);
  update_profile_details_flags(set, shows_details(choice));
  return true;
}

template <class Record, class List>
void PresetEffect<Record, List>::apply_preset(ParamSettingAPI& set, const Record& preset) const {
  // The copy lets the non-const accessors read the preset; the period is written first, then each
  // slider preceded by its checkboxes, then the checkboxes naming after_the_sliders.
  Record values = preset;
  const auto set_checkboxes_before = [&](ParamID slider) {
    for (const auto& checkbox : checkboxes_) {
      if (checkbox.preset_before == slider) checkbox.param.set(set, values.*checkbox.flag);
    }
  };
  period_.set(set, values.period);
  for (const auto& slider : sliders_) {
    set_checkboxes_before(slider.param.param_id());
    slider.param.set(set, slider.limits(values).value);
  }
  set_checkboxes_before(after_the_sliders);
}

template <class Record, class List>
const typename PresetEffect<Record, List>::Item* PresetEffect<Record, List>::preset_for(int choice) const {
  // Index 1 to size picks presets[index - 1]; 0 (Custom), negatives and indices past the end give
  // null.
  if (choice < 1 || static_cast<std::size_t>(choice) > presets_.size()) return nullptr;
  return &presets_[static_cast<std::size_t>(choice) - 1];
}

template <class Record, class List>
bool PresetEffect<Record, List>::shows_details(int choice) const {
  // True for Custom and for an index past the end; false for a preset and for a negative index.
  return choice == 0 || (choice > 0 && static_cast<std::size_t>(choice) > presets_.size());
}

// The template bodies live only in this file, so each record and list pair used elsewhere needs an
// explicit instantiation here.
template class PresetEffect<states::FilmUndula, states::FilmUndulaProfileList>;
template class PresetEffect<states::GateWeave, states::GateWeaveProfileList>;

}  // namespace morvalen::fxplug
