/*
 * Builds the Gate Weave group's parameter layout once (three motion sliders, an overall impact and
 * an Auto Zoom checkbox) and passes it with a preset list to the generic preset effect.
 */
#include "fxplug/effects/GateWeave.h"

#include "fxplug/presets/PresetLists.h"

namespace morvalen::fxplug {

namespace {

using Record = states::GateWeave;

const GateWeave::Layout& layout() {
  // A checkbox names the slider it is written just before when a preset is applied, so Auto Zoom
  // is set after Rotation and before Impact; naming another slider's id changes that order.
  static const GateWeave::Layout parameters{
      .group_name = "Gate Weave",
      .group_bit = plugin::GateWeave,
      .record = &State::gate_weave,
      .group = GateWeave::group_id,
      .profile = GateWeave::profile_id,
      .period = GateWeave::period_id,
      .sliders = {{"Translation X", GateWeave::translate_x_id,
                   [](Record& record) -> states::Limits& { return record.translate_curve_x.impact; }},
                  {"Translation Y", GateWeave::translate_y_id,
                   [](Record& record) -> states::Limits& { return record.translate_curve_y.impact; }},
                  {"Rotation", GateWeave::rotation_id,
                   [](Record& record) -> states::Limits& { return record.rotate.impact; }},
                  {"Impact", GateWeave::impact_id, [](Record& record) -> states::Limits& { return record.impact; }}},
      // A preset writes "Auto Zoom" before "Impact".
      .checkboxes = {{"Auto Zoom", GateWeave::auto_zoom_id, &Record::auto_zoom, GateWeave::impact_id}},
      .enabled = GateWeave::enabled_id,
      .profile_id = GateWeave::profile_id_text_id,
  };
  return parameters;
}

}  // namespace

GateWeave::GateWeave(SuiteMask mask) : GateWeave(mask, gate_weave_presets()) {}

// The base constructor also registers the period, sliders and checkbox as profile details, so they
// are hidden while a preset is selected.
GateWeave::GateWeave(SuiteMask mask, const states::GateWeaveProfileList& presets)
    : PresetEffect(mask, layout(), presets) {}

}  // namespace morvalen::fxplug
