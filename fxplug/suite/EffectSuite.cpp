/*
 * A default State, then the concrete suite's include mask applied to it.
 */
#include "fxplug/suite/EffectSuite.h"

namespace morvalen::fxplug {

State EffectSuite::make_default_state() const {
  State state;
  apply_include_mask(state);
  return state;
}

}  // namespace morvalen::fxplug
