#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fxplug/suite/IncludeMask.h"
#include "state/IncludeFlags.h"
#include "state/State.h"

// Render states for the pipeline's tests and benchmarks: the default state as the effect suite
// renders it, the state that builds and runs every stage, and one state per stage that switches
// that stage on over the suite's default.
namespace morvalen::test {

inline void include_everything(State& state) { set_every_include(state, true); }
inline void include_nothing(State& state) { set_every_include(state, false); }

// The effect suite's include mask: the print, colour-head, fluctuation and gate-weave stages are
// built, film damage and clipping colours stay as the state has them, everything else is left out.
inline void apply_suite_include_mask(State& state) { fxplug::apply_film_look_include_mask(state); }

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

// Builds and switches on every stage over whatever settings the state holds; the camera-profile
// input space, so that the camera stage runs too, and a print media "profile" that is said to
// exist.
inline void switch_every_stage_on(State& state) {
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
}

// Every stage built and switched on, each with its default settings.
inline State every_stage_state() {
  State state;
  switch_every_stage_on(state);
  return state;
}

// One stage included and switched on; `settings` sets nothing else, so a row can be laid over
// any state: the suite's default (state()) or a state with nothing included (alone()).
struct StageState {
  std::string name;
  std::function<void(State&)> settings;
  // The stages that run when the row is laid over a state with nothing included, in run order.
  std::vector<std::string> runs;

  State state() const {
    State s = suite_default_state();
    settings(s);
    return s;
  }
  State alone() const {
    State s;
    include_nothing(s);
    settings(s);
    return s;
  }
};

inline const std::vector<StageState>& one_stage_states() {
  static const std::vector<StageState> all = {
      {"white balance",
       [](State& s) {
         s.input.include = s.input.enabled = true;
         s.input.wb.temperature.value = 30.0f;
       },
       {"white balance"}},
      {"chromatic-aberration reduction",
       [](State& s) {
         s.input.include = s.input.ca_reduction.include = true;
         s.input.ca_reduction.enabled = true;
       },
       {"ca reduction"}},
      {"camera transforms and profile",
       [](State& s) {
         s.input.include = s.input.camera.include = true;
         s.input.enabled = s.input.camera.enabled = true;
         s.input.space.type = MVLN_StreamSpace_Type_Camera;
       },
       {"input transform", "source boost", "camera profile", "white balance", "output transform"}},
      {"halation",
       [](State& s) {
         s.halation_options.include = true;
         s.halation_options.enabled = true;
       },
       {"halation"}},
      {"bloom",
       [](State& s) {
         s.bloom_options.include = true;
         s.bloom_options.enabled = true;
       },
       {"bloom"}},
      {"halation and bloom mixer",
       [](State& s) {
         s.halation_options.include = s.bloom_options.include = true;
         s.halation_options.enabled = s.bloom_options.enabled = true;
       },
       {"mixer"}},
      {"film compression",
       [](State& s) {
         s.film_compression.include = true;
         s.film_compression.enabled = true;
       },
       {"film compression"}},
      {"vignette",
       [](State& s) {
         s.vignette_options.include = true;
         s.vignette_options.enabled = true;
       },
       {"vignette"}},
      {"film grain",
       [](State& s) {
         s.grain_options.include = true;
         s.grain_options.enabled = true;
         s.grain_options.type = 0;
       },
       {"film grain"}},
      {"scan grain",
       [](State& s) {
         s.grain_options.include = true;
         s.grain_options.enabled = true;
         s.grain_options.type = 1;
       },
       {"scan grain"}},
      {"film print and saturation",
       [](State& s) {
         s.print_options.include = true;
         s.print_options.enabled = true;
         s.print_options.exposure = 0.3f;
       },
       {"film print", "film saturation"}},
      {"film profile",
       [](State& s) {
         s.film.include = true;
         s.film.enabled = true;
       },
       {"film normalise", "film profile"}},
      {"print profile and Cineon transform",
       [](State& s) {
         s.print_options.include = s.print_options.print_media.include = true;
         s.print_options.enabled = true;
         s.print_options.print_media.profile.is_exist = true;
         s.print_options.cineon_print_space = true;
       },
       {"film print", "print profile", "cineon transform", "film saturation"}},
      {"expand",
       [](State& s) {
         s.expand.include = true;
         s.expand.enabled = true;
       },
       {"expand"}},
      {"colour head",
       [](State& s) {
         s.print_options.color_head.include = true;
         s.print_options.color_head.enabled = true;
         s.print_options.color_head.cyan.value = 5.0f;
       },
       {"colour head"}},
      {"film damage",
       [](State& s) {
         s.film_damage.include = true;
         s.film_damage.enabled = true;
       },
       {"film damage"}},
      {"output blend",
       [](State& s) {
         s.output.include = true;
         s.output.opacity.value = 50.0f;
       },
       {"output blend"}},
      {"gate weave",
       [](State& s) {
         s.gate_weave.include = true;
         s.gate_weave.enabled = true;
         s.gate_weave.translate_x = 0.002f;
         s.gate_weave.angle = 0.003f;
       },
       {"gate weave"}},
      {"false colours",
       [](State& s) {
         s.output.false_colors.include = true;
         s.output.false_colors.enabled = true;
       },
       {"false colours"}},
      {"clipping colours",
       [](State& s) {
         s.output.clipping_colors.include = true;
         s.output.clipping_colors.enabled = true;
       },
       {"clipping colours"}},
  };
  return all;
}

}  // namespace morvalen::test
