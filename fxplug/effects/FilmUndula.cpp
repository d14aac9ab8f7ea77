/*
 * Builds the Film Undula group's parameter layout once and hands it, with a preset list, to the
 * generic preset effect, which declares, reads and updates every parameter from it.
 */
#include "fxplug/effects/FilmUndula.h"

#include "fxplug/presets/PresetLists.h"

namespace morvalen::fxplug {

namespace {

using Record = states::FilmUndula;

// Each slider entry pairs a display name and id with an accessor to the Limits field it drives;
// this order is both the order of declaration and the order a preset writes them.
const FilmUndula::Layout& layout() {
  static const FilmUndula::Layout parameters{
      .group_name = "Film Undula",
      .group_bit = plugin::FilmUndula,
      .record = &State::film_undula,
      .group = FilmUndula::group_id,
      .profile = FilmUndula::profile_id,
      .period = FilmUndula::period_id,
      .sliders = {{"Exposure", FilmUndula::exposure_id,
                   [](Record& record) -> states::Limits& { return record.exposure.impact; }},
                  {"Tonal Contrast", FilmUndula::contrast_id,
                   [](Record& record) -> states::Limits& { return record.contrast.impact; }},
                  {"Color", FilmUndula::color_id,
                   [](Record& record) -> states::Limits& { return record.color.impact; }},
                  {"Impact", FilmUndula::impact_id, [](Record& record) -> states::Limits& { return record.impact; }}},
      .checkboxes = {},
      .enabled = FilmUndula::enabled_id,
      .profile_id = FilmUndula::profile_id_text_id,
  };
  return parameters;
}

}  // namespace

FilmUndula::FilmUndula(SuiteMask mask) : FilmUndula(mask, film_undula_presets()) {}

// The layout has no checkboxes, so applying a preset writes the period and then the four sliders
// in the order listed.
FilmUndula::FilmUndula(SuiteMask mask, const states::FilmUndulaProfileList& presets)
    : PresetEffect(mask, layout(), presets) {}

}  // namespace morvalen::fxplug
