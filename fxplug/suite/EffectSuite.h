#pragma once

#include <memory>
#include <vector>

#include "fxplug/effects/Effect.h"
#include "fxplug/suite/IncludeMask.h"
#include "fxplug/suite/SuiteConfig.h"
#include "state/State.h"

namespace morvalen::platform {
class User;
}

namespace morvalen::fxplug {

// What one plug-in instance is made of: its effects (the parameter groups of the host effect),
// the product configuration, the user's profile library, and the include mask that decides which
// stages of the render state the film pipeline builds. Only read after construction, so any
// thread may use it.
class EffectSuite {
public:
  using EffectList = std::vector<std::unique_ptr<Effect>>;

  virtual ~EffectSuite() = default;

  // The effects in suite order; every effect operation of the plug-in runs in this order.
  virtual EffectList& get_list() = 0;
  virtual SuiteConfig get_suite_conf() const = 0;
  // Writes the `include` flag of every stage record; touches nothing else.
  virtual void apply_include_mask(State& state) const = 0;
  virtual std::shared_ptr<platform::User> get_user() const = 0;

  // The state defaults with the include mask applied.
  State make_default_state() const;
};

}  // namespace morvalen::fxplug
