#pragma once

#include "state/State.h"

namespace morvalen::fxplug {

// The include mask of the film-look suite: builds the print, colour-head, film-undula and
// gate-weave stages, leaves film damage and clipping colours as the state has them, and excludes
// every other stage. Writes only `include` flags.
inline void apply_film_look_include_mask(State& state) {
  state.input.include = false;
  state.input.camera.include = false;
  state.input.ca_reduction.include = false;
  state.input.developer.include = false;
  state.film.include = false;
  state.film_compression.include = false;
  state.expand.include = false;
  state.print_options.include = true;
  state.print_options.print_media.include = false;
  state.print_options.color_head.include = true;
  state.grain_options.include = false;
  state.halation_options.include = false;
  state.bloom_options.include = false;
  state.vignette_options.include = false;
  state.film_undula.include = true;
  state.gate_weave.include = true;
  state.blur_options.include = false;
  state.cc_options.include = false;
  state.output.include = false;
  state.output.false_colors.include = false;
  // film_damage and output.clipping_colors keep what the state says.
}

}  // namespace morvalen::fxplug
