#pragma once

#include "fxplug/effects/PresetEffect.h"
#include "state/ProfileList.h"

namespace morvalen::fxplug {

// The "Gate Weave" group: random frame displacement, rotation and auto zoom, shaped by the
// presets of the "gate_weave" list and read into the state's `gate_weave` record. The
// modulated offsets, angle and scale are the state processor's.
class GateWeave final : public PresetEffect<states::GateWeave, states::GateWeaveProfileList> {
public:
  static constexpr ParamID group_id = 1100;
  static constexpr ParamID period_id = 1101;
  static constexpr ParamID translate_x_id = 1102;
  static constexpr ParamID translate_y_id = 1103;
  static constexpr ParamID rotation_id = 1104;
  static constexpr ParamID impact_id = 1105;
  static constexpr ParamID auto_zoom_id = 1106;
  static constexpr ParamID enabled_id = 1107;
  static constexpr ParamID profile_id = 1108;
  static constexpr ParamID profile_id_text_id = 1109;

  // With the process-wide "gate_weave" list.
  explicit GateWeave(SuiteMask mask);
  GateWeave(SuiteMask mask, const states::GateWeaveProfileList& presets);
};

}  // namespace morvalen::fxplug
