/*
 * Turns the include flag of each listed stage record of a render state on or off in one call,
 * nested sub-records included.
 */
#pragma once

#include "state/State.h"

namespace morvalen {

// Every include flag of the state set to `included`.
inline void set_every_include(State& state, bool included) {
  state.input.include = included;
  // A parent's flag and its sub-records' flags are separate fields, so each nested one needs its
  // own line here; a newly flagged record is not covered unless added.
  state.input.camera.include = included;
  state.input.ca_reduction.include = included;
  state.input.developer.include = included;
  state.film.include = included;
  state.film_compression.include = included;
  state.expand.include = included;
  state.print_options.include = included;
  state.print_options.print_media.include = included;
  state.print_options.color_head.include = included;
  state.grain_options.include = included;
  state.halation_options.include = included;
  state.bloom_options.include = included;
  state.vignette_options.include = included;
  state.film_damage.include = included;
  state.film_undula.include = included;
  state.gate_weave.include = included;
  state.blur_options.include = included;
  state.cc_options.include = included;
  state.output.include = included;
  state.output.false_colors.include = included;
  state.output.clipping_colors.include = included;
}

}  // namespace morvalen
