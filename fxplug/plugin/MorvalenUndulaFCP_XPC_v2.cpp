/*
 * Supplies the Undula product to the plug-in base: a fixed suite configuration, and the factory
 * override that builds the custom suite from it with UndulaSuiteMask.
 */
#include "fxplug/plugin/MorvalenUndulaFCP_XPC_v2.h"

namespace morvalen::fxplug {

SuiteConfig undula_suite_config() {
  return {
      .container = "com.morvalen.undula",
      .previous_container = "com.morvalen.undula.v1",
      .title = "Morvalen Undula",
      .display_title = "Morvalen Undula",
      .host = "final_cut",
      .print_media = false,
      .check_profiles = false,
      .aces_supported = false,
  };
}

// Each call makes a new factory that holds a fresh copy of the configuration.
std::unique_ptr<SuiteFactory> MorvalenUndulaFCP_XPC_v2::make_suite_factory() const {
  return std::make_unique<CustomSuiteFactory<UndulaSuiteMask>>(undula_suite_config());
}

}  // namespace morvalen::fxplug
