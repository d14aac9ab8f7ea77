#pragma once

#include "fxplug/plugin/MorvalenFxplugXPC.h"

namespace morvalen::fxplug {

// The masks of the product's suite: the film undula and gate weave groups, both starting
// enabled.
using UndulaSuiteMask = CustomSuiteMask<plugin::Group(0xC000), plugin::Group(0x10C0A0), plugin::Group(0)>;

// The product's configuration.
SuiteConfig undula_suite_config();

// The plug-in class the host instantiates: the film-look suite of the film undula and gate weave
// effects.
class MorvalenUndulaFCP_XPC_v2 : public MorvalenFxplugXPC {
protected:
  std::unique_ptr<SuiteFactory> make_suite_factory() const override;
};

}  // namespace morvalen::fxplug
