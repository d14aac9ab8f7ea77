#pragma once

#include <unordered_set>

#include "fxplug/effects/PluginState.h"
#include "fxplug/effects/SuiteMask.h"
#include "fxplug/params/DynamicParamAPI.h"
#include "fxplug/params/ParamCreationAPI.h"
#include "fxplug/params/ParamID.h"
#include "fxplug/params/ParamRetrievalAPI.h"
#include "fxplug/params/ParamSettingAPI.h"
#include "state/State.h"

namespace morvalen::fxplug {

class PopUpButtonRegistry;

// An effect of the suite: a parameter group of the host effect that declares its parameters,
// reads them into the render state and reacts to their changes. It keeps the suite's masks and
// the ids of the parameters a preset sets, which are hidden while a preset is selected.
class Effect {
public:
  explicit Effect(SuiteMask mask) : suite_mask_(mask) {}
  virtual ~Effect() = default;
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  virtual bool add_params(ParamCreationAPI& api) = 0;
  virtual bool update_plugin_state(ParamRetrievalAPI& api, PluginState& state) = 0;
  virtual bool param_changed(ParamID id, ParamRetrievalAPI& get, ParamSettingAPI& set, DynamicParamAPI& dynamic,
                             PopUpButtonRegistry& registry);
  virtual bool reset_params(ParamRetrievalAPI& get, ParamSettingAPI& set, PopUpButtonRegistry& registry);
  virtual bool reload_params_state(ParamRetrievalAPI& get, PopUpButtonRegistry& registry);

  plugin::Group get_group_mask() const { return suite_mask_.group_mask; }
  plugin::Group get_enabled_mask() const { return suite_mask_.enabled_mask; }
  SuiteMask get_suite_mask() const { return suite_mask_; }
  // True when `flag` is, else when the enabled mask shares a bit with `group`.
  bool group_enabled(bool flag, plugin::Group group) const;

  void add_profile_details_id(ParamID id) { profile_details_ids_.insert(id); }
  bool contains_profile_details_id(ParamID id) const { return profile_details_ids_.contains(id); }
  // Shows (removes the hide mask) or hides (adds it) every profile-detail parameter.
  void update_profile_details_flags(ParamSettingAPI& set, bool show) const;

  // The state defaults, shared by every effect of the process.
  static const State& default_state();

private:
  std::unordered_set<ParamID> profile_details_ids_;
  SuiteMask suite_mask_;
};

}  // namespace morvalen::fxplug
