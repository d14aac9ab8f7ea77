#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/State.h"

// Render states for the pipeline's tests and benchmarks: the default state as the effect suite
// renders it, the state that builds and runs every stage, and one state per stage that switches
// that stage on over the suite's default.
namespace morvalen::test {

// The effect suite's include mask: the print, colour-head, fluctuation and gate-weave stages are
// built, film damage and clipping colours stay as the state has them, everything else is left out.
inline void apply_suite_include_mask(State& state) {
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
}

// The state defaults under the suite's mask, as the suite makes its default state.
inline State masked_default_state() {
  State state;
  apply_suite_include_mask(state);
  return state;
}

// What the suite renders before the user touches anything: the masked defaults with both
// effects on, as their "Enabled" checkboxes default to on.
inline State suite_default_state() {
  State state = masked_default_state();
  state.film_undula.enabled = true;
  state.gate_weave.enabled = true;
  return state;
}

// Every include flag set.
inline void include_everything(State& state) {
  state.input.include = true;
  state.input.camera.include = true;
  state.input.ca_reduction.include = true;
  state.input.developer.include = true;
  state.film.include = true;
  state.film_compression.include = true;
  state.expand.include = true;
  state.print_options.include = true;
  state.print_options.print_media.include = true;
  state.print_options.color_head.include = true;
  state.grain_options.include = true;
  state.halation_options.include = true;
  state.bloom_options.include = true;
  state.vignette_options.include = true;
  state.film_damage.include = true;
  state.film_undula.include = true;
  state.gate_weave.include = true;
  state.blur_options.include = true;
  state.cc_options.include = true;
  state.output.include = true;
  state.output.false_colors.include = true;
  state.output.clipping_colors.include = true;
}

// Every include flag clear.
inline void include_nothing(State& state) {
  apply_suite_include_mask(state);
  state.print_options.include = false;
  state.print_options.color_head.include = false;
  state.film_undula.include = false;
  state.gate_weave.include = false;
  state.film_damage.include = false;
  state.output.clipping_colors.include = false;
}

// Every stage built and switched on, each with its default settings; the camera-profile input
// space, so that the camera stage runs too, and a print media "profile" that is said to exist.
inline State every_stage_state() {
  State state;
  include_everything(state);
  state.input.enabled = true;
  state.input.space_active = true;
  state.input.space.type = MVLN_StreamSpace_Type_Camera;
  state.input.camera.enabled = true;
  state.input.ca_reduction.enabled = true;
  state.input.developer.enabled = true;
  state.film.enabled = true;
  state.film.profile.normalize = true;
  state.film_compression.enabled = true;
  state.expand.enabled = true;
  state.print_options.enabled = true;
  state.print_options.cineon_print_space = true;
  state.print_options.print_media.profile.is_exist = true;
  state.print_options.color_head.enabled = true;
  state.grain_options.enabled = true;
  state.halation_options.enabled = true;
  state.bloom_options.enabled = true;
  state.vignette_options.enabled = true;
  state.film_damage.enabled = true;
  state.film_undula.enabled = true;
  state.gate_weave.enabled = true;
  state.output.space_active = true;
  state.output.false_colors.enabled = true;
  state.output.clipping_colors.enabled = true;
  return state;
}

// One stage switched on over the suite's default state (its include flag set as well).
struct StageState {
  std::string name;
  std::function<void(State&)> settings;

  State state() const {
    State s = suite_default_state();
    settings(s);
    return s;
  }
};

inline const std::vector<StageState>& one_stage_states() {
  static const std::vector<StageState> all = {
      {"white balance",
       [](State& s) {
         s.input.include = true;
         s.input.enabled = true;
         s.input.wb.temperature.value = 30.0f;
       }},
      {"chromatic-aberration reduction",
       [](State& s) {
         s.input.include = s.input.ca_reduction.include = true;
         s.input.ca_reduction.enabled = true;
       }},
      {"camera profile",
       [](State& s) {
         s.input.include = s.input.camera.include = true;
         s.input.enabled = s.input.camera.enabled = true;
         s.input.space.type = MVLN_StreamSpace_Type_Camera;
       }},
      {"halation",
       [](State& s) {
         s.halation_options.include = true;
         s.halation_options.enabled = true;
       }},
      {"bloom",
       [](State& s) {
         s.bloom_options.include = true;
         s.bloom_options.enabled = true;
       }},
      {"film compression",
       [](State& s) {
         s.film_compression.include = true;
         s.film_compression.enabled = true;
       }},
      {"vignette",
       [](State& s) {
         s.vignette_options.include = true;
         s.vignette_options.enabled = true;
       }},
      {"film grain",
       [](State& s) {
         s.grain_options.include = true;
         s.grain_options.enabled = true;
         s.grain_options.type = 0;
       }},
      {"scan grain",
       [](State& s) {
         s.grain_options.include = true;
         s.grain_options.enabled = true;
         s.grain_options.type = 1;
       }},
      {"film profile",
       [](State& s) {
         s.film.include = true;
         s.film.enabled = true;
       }},
      {"print profile",
       [](State& s) {
         s.print_options.print_media.include = true;
         s.print_options.print_media.profile.is_exist = true;
       }},
      {"expand",
       [](State& s) {
         s.expand.include = true;
         s.expand.enabled = true;
       }},
      {"colour head", [](State& s) { s.print_options.color_head.enabled = true; }},
      {"film damage", [](State& s) { s.film_damage.enabled = true; }},
      {"output blend",
       [](State& s) {
         s.output.include = true;
         s.output.opacity.value = 50.0f;
       }},
      {"false colours",
       [](State& s) {
         s.output.false_colors.include = true;
         s.output.false_colors.enabled = true;
       }},
      {"clipping colours", [](State& s) { s.output.clipping_colors.enabled = true; }},
  };
  return all;
}

}  // namespace morvalen::test
