#pragma once

#include "fxplug/effects/PresetEffect.h"
#include "state/ProfileList.h"

namespace morvalen::fxplug {

// The "Film Undula" group: random frame-to-frame fluctuation of print exposure, tonal contrast
// and colour, shaped by the presets of the "film_undula" list and read into the state's
// `film_undula` record. The state processor turns these values into motion.
class FilmUndula final : public PresetEffect<states::FilmUndula, states::FilmUndulaProfileList> {
public:
  static constexpr ParamID group_id = 1000;
  static constexpr ParamID period_id = 1001;
  static constexpr ParamID exposure_id = 1002;
  static constexpr ParamID contrast_id = 1003;
  static constexpr ParamID color_id = 1004;
  static constexpr ParamID impact_id = 1005;
  static constexpr ParamID enabled_id = 1006;
  static constexpr ParamID profile_id = 1007;
  static constexpr ParamID profile_id_text_id = 1008;

  // With the process-wide "film_undula" list.
  explicit FilmUndula(SuiteMask mask);
  FilmUndula(SuiteMask mask, const states::FilmUndulaProfileList& presets);
};

}  // namespace morvalen::fxplug
