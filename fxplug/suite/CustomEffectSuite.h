#pragma once

#include <memory>
#include <utility>

#include "color/profile/ProfileLibrary.h"
#include "common/Defaults.h"
#include "common/SimpleSingleton.h"
#include "fxplug/effects/FilmUndula.h"
#include "fxplug/effects/GateWeave.h"
#include "fxplug/popup/PopUpButtonRegistry.h"
#include "fxplug/sdk/ApiManager.h"
#include "fxplug/sdk/Parameters.h"
#include "fxplug/suite/EffectSuite.h"
#include "platform/User.h"

namespace morvalen::fxplug {

// The three masks of a suite as compile-time values: its effect groups, the groups whose
// "Enabled" checkbox starts on, and a third mask that nothing reads.
template <plugin::Group GroupMask, plugin::Group EnabledMask, plugin::Group ThirdMask>
struct CustomSuiteMask {
  static constexpr SuiteMask value{GroupMask, EnabledMask, ThirdMask};
};

// Makes the effect suite of a plug-in instance. The actions are the plug-in's methods that start
// the auxiliary applications; they are handed on to the suite.
class SuiteFactory {
public:
  virtual ~SuiteFactory() = default;
  virtual std::unique_ptr<EffectSuite> operator()(const sdk::APIManager* api_manager, PopUpButtonRegistry& registry,
                                                  sdk::Selector fetcher_action, sdk::Selector cubewright_action) = 0;
};

// The film-look suite: the film undula and gate weave effects on the masks of `Mask`, and the
// film-look include mask.
template <class Mask>
class CustomEffectSuite final : public EffectSuite {
public:
  // Builds the user's profile library object (databases read-only, preferences writable) and
  // registers it as the library the profile kernels may read, sets the process-wide defaults,
  // then creates the effects. Failures are thrown. Neither effect uses the API manager, the
  // registry or the actions.
  CustomEffectSuite(const sdk::APIManager* /*api_manager*/, PopUpButtonRegistry& /*registry*/,
                    sdk::Selector /*fetcher_action*/, sdk::Selector /*cubewright_action*/, SuiteConfig&& config)
      : config_(std::move(config)) {
    user_ = std::make_shared<platform::User>(
        config_.container, platform::UserHolder::read_only_film_and_print | platform::UserHolder::read_only_camera);
    SimpleSingleton<profile_library>::Instance().set_user(*user_);
    Defaults::set_overlay_type(Defaults::OverlayType::fxplug);
    Defaults::set_host(Defaults::Host::final_cut);
    Defaults::set_aces_supported(config_.aces_supported);
    Defaults::set_camera_supported(true);
    effects_.push_back(std::make_unique<FilmUndula>(Mask::value));
    effects_.push_back(std::make_unique<GateWeave>(Mask::value));
  }

  ~CustomEffectSuite() override {
    // The user goes first, then the effects from the last to the first.
    user_.reset();
    while (!effects_.empty()) effects_.pop_back();
  }

  EffectList& get_list() override { return effects_; }
  SuiteConfig get_suite_conf() const override { return config_; }
  void apply_include_mask(State& state) const override { apply_film_look_include_mask(state); }
  std::shared_ptr<platform::User> get_user() const override { return user_; }

private:
  EffectList effects_;
  SuiteConfig config_;
  std::shared_ptr<platform::User> user_;
};

// Makes a CustomEffectSuite of the same masks from a copy of its configuration.
template <class Mask>
class CustomSuiteFactory final : public SuiteFactory {
public:
  explicit CustomSuiteFactory(SuiteConfig config) : config_(std::move(config)) {}

  std::unique_ptr<EffectSuite> operator()(const sdk::APIManager* api_manager, PopUpButtonRegistry& registry,
                                          sdk::Selector fetcher_action, sdk::Selector cubewright_action) override {
    return std::make_unique<CustomEffectSuite<Mask>>(api_manager, registry, std::move(fetcher_action),
                                                     std::move(cubewright_action), SuiteConfig(config_));
  }

private:
  SuiteConfig config_;
};

}  // namespace morvalen::fxplug
