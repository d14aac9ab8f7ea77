#pragma once

#include <string>
#include <vector>

#include "fxplug/effects/Effect.h"
#include "fxplug/effects/Param.h"
#include "state/ProfileList.h"

namespace morvalen::fxplug {

// An effect whose parameter group shapes one record of the render state from presets:
//   group start, "Profile" pop-up ("Custom", then the presets of its list), "Period", the float
//   sliders, the checkboxes a preset sets, "Enabled", group end, then "Profile id" (hidden, after
//   the group).
// Picking a preset writes its id and values into the parameters and hides the detail
// parameters (period, sliders, preset checkboxes); "Custom" shows them. Reading the state
// copies "Enabled" and, when it is on, every detail value into the record, each value brought
// into the range its slider was declared with. The effect keeps its own copy of the presets,
// taken when it is built; the declared defaults and ranges come from the preset the list
// indexes for its default id, or from the state defaults when there is none.
template <class Record, class List>
class PresetEffect : public Effect {
public:
  using Item = states::detail::ProfileItem<Record>;
  // The slider limits of a record that a float slider stands for.
  using LimitsOf = states::Limits& (*)(Record&);

  struct SliderParam {
    const char* name;
    ParamID id;
    LimitsOf limits;
  };
  // The place of a checkbox that a preset writes after its sliders.
  static constexpr ParamID after_the_sliders = 0;

  struct CheckboxParam {
    const char* name;
    ParamID id;
    bool Record::*flag;
    // A preset writes it just before this slider, or after every slider.
    ParamID preset_before = after_the_sliders;
  };
  struct Layout {
    const char* group_name;
    plugin::Group group_bit;
    Record State::*record;
    ParamID group;
    ParamID profile;
    ParamID period;
    std::vector<SliderParam> sliders;
    std::vector<CheckboxParam> checkboxes;
    ParamID enabled;
    ParamID profile_id;
  };

  // The range of "Period": from every frame to every five seconds at 24 frames per second.
  static constexpr int min_period = 1;
  static constexpr int max_period = 120;

  PresetEffect(SuiteMask mask, const Layout& layout, const List& presets);

  bool add_params(ParamCreationAPI& api) override;
  bool update_plugin_state(ParamRetrievalAPI& api, PluginState& state) override;
  // Reacts to a change of the "Profile" pop-up; every other id is ignored.
  bool param_changed(ParamID id, ParamRetrievalAPI& get, ParamSettingAPI& set, DynamicParamAPI& dynamic,
                     PopUpButtonRegistry& registry) override;

private:
  struct Slider {
    FloatSliderParam param;
    LimitsOf limits;
    ParamCreationAPI::ValueLimits declared;
  };
  struct Checkbox {
    ToggleButtonParam param;
    bool Record::*flag;
    ParamID preset_before;
  };

  // The preset a pop-up value picks: none for "Custom" (0) and for values outside the list.
  const Item* preset_for(int choice) const;
  // "Custom" shows the details, and so does a value past the end of the list (a project saved
  // against a longer list), which stands for "Custom"; a preset or a negative value hides them.
  bool shows_details(int choice) const;
  void apply_preset(ParamSettingAPI& set, const Record& preset) const;

  plugin::Group group_bit_;
  Record State::*record_;
  SubgroupParam group_;
  PopupMenuParam profile_;
  IntSliderParam period_;
  std::vector<Slider> sliders_;
  std::vector<Checkbox> checkboxes_;
  ToggleButtonParam enabled_;
  StringParam profile_id_;
  std::vector<Item> presets_;
  std::string default_id_;
  Record default_profile_;
  unsigned default_index_;
  ParamCreationAPI::IntValueLimits period_limits_;
};

}  // namespace morvalen::fxplug
