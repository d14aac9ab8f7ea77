#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "processor/RandomTimeCurve.h"
#include "state/State.h"

namespace morvalen {

// Turns the static settings of the film undula and gate weave effects into motion. Every call
// of `process` takes one step of each random time curve and writes the modulated values into the
// state: print exposure and tonal contrast, the three colour-head channels, the gate-weave
// offsets, angle and zoom, and the per-frame intensity of each film-damage kind. One call is one
// step, whatever the frame time. One processor per effect instance; calls are serialised.
class StateProcessor {
public:
  // Draws nothing: the curves are made by the first `process`.
  StateProcessor();
  ~StateProcessor();

  // Modulates `state` in place. Meant for a state fresh from the effects' parameters, with the
  // film undula or the gate weave enabled.
  void process(State& state);

private:
  using Curve = std::unique_ptr<RandomTimeCurve>;

  Curve exposure_undula_;
  Curve contrast_undula_;
  Curve yellow_undula_;
  Curve magenta_undula_;
  Curve cyan_undula_;
  Curve translate_x_weave_;
  Curve translate_y_weave_;
  Curve translate_angle_weave_;
  std::vector<Curve> patch_frames_;  // the film-damage intensity curves, used by damage kind in turn
  const State default_state;         // what is written back while modulation is off
  std::mutex mutex_;
};

}  // namespace morvalen
