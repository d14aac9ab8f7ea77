#pragma once

#include <memory>
#include <string>
#include <utility>

#include "fxplug/plugin/MorvalenUndulaFCP_XPC_v2.h"

namespace morvalen::fxplug::test {

// The product's plug-in with a configuration of the test's own.
class ConfiguredPlugin final : public MorvalenFxplugXPC {
public:
  explicit ConfiguredPlugin(SuiteConfig config) : config_(std::move(config)) {}

protected:
  std::unique_ptr<SuiteFactory> make_suite_factory() const override {
    return std::make_unique<CustomSuiteFactory<UndulaSuiteMask>>(config_);
  }

private:
  SuiteConfig config_;
};

}  // namespace morvalen::fxplug::test
