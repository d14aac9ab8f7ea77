/*
 * Default hooks that change nothing and report success, the enabled-mask test, the profile-detail
 * visibility switch and state defaults built once on first use.
 */
#include "fxplug/effects/Effect.h"

#include "fxplug/effects/Param.h"

namespace morvalen::fxplug {

bool Effect::param_changed(ParamID /*id*/, ParamRetrievalAPI& /*get*/, ParamSettingAPI& /*set*/,
                           DynamicParamAPI& /*dynamic*/, PopUpButtonRegistry& /*registry*/) {
  return true;
}

bool Effect::reset_params(ParamRetrievalAPI& /*get*/, ParamSettingAPI& /*set*/, PopUpButtonRegistry& /*registry*/) {
  return true;
}

bool Effect::reload_params_state(ParamRetrievalAPI& /*get*/, PopUpButtonRegistry& /*registry*/) { return true; }

// With flag false, an enabled mask of 0b0110 and group 0b0100 give true, while group 0b1000 gives
// false.
bool Effect::group_enabled(bool flag, plugin::Group group) const {
  return flag || (suite_mask_.enabled_mask & group) != 0;
}

void Effect::update_profile_details_flags(ParamSettingAPI& set, bool show) const {
  for (const ParamID id : profile_details_ids_) set_shown(set, id, show);
}

const State& Effect::default_state() {
  static const State state;
  return state;
}

}  // namespace morvalen::fxplug
