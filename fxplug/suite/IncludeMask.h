#pragma once

#include "state/IncludeFlags.h"
#include "state/State.h"

namespace morvalen::fxplug {

// The include mask of the film-look suite: builds the print, colour-head, film-undula and
// gate-weave stages, leaves film damage and clipping colours as the state has them, and excludes
// every other stage. Writes only `include` flags.
inline void apply_film_look_include_mask(State& state) {
  const bool film_damage = state.film_damage.include;
  const bool clipping_colors = state.output.clipping_colors.include;
  set_every_include(state, false);
  state.print_options.include = true;
  state.print_options.color_head.include = true;
  state.film_undula.include = true;
  state.gate_weave.include = true;
  state.film_damage.include = film_damage;
  state.output.clipping_colors.include = clipping_colors;
}

}  // namespace morvalen::fxplug
