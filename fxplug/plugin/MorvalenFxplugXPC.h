#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "fxplug/effects/PluginState.h"
#include "fxplug/params/ParamID.h"
#include "fxplug/popup/PopUpButton.h"
#include "fxplug/popup/PopUpButtonRegistry.h"
#include "fxplug/sdk/ApiManager.h"
#include "fxplug/sdk/Coding.h"
#include "fxplug/sdk/Data.h"
#include "fxplug/sdk/Error.h"
#include "fxplug/sdk/Geometry.h"
#include "fxplug/sdk/ImageTile.h"
#include "fxplug/sdk/Properties.h"
#include "fxplug/sdk/Time.h"
#include "fxplug/suite/CustomEffectSuite.h"
#include "processor/StateProcessor.h"
#include "state/State.h"

namespace morvalen::fxplug {

// The plug-in class: one object per effect instance, driven by the host through the host
// methods below (named after the host's selectors). It owns the instance's effect suite, custom
// pop-up views, state processor and default state.
//
// Two roads carry the work. State road: plugin_state reads every effect's parameters at a time
// into a copy of the default state, lets the state processor take one step when either effect is
// on, and hands the state to the host as JSON. Render road: render_destination_image decodes such
// a state, applies the suite's include mask and runs the film-look pipeline once from the source
// tile into the destination tile on a command queue borrowed for the frame.
//
// Any method may run on several host threads at once. Failures are reported in the host's error
// domain with one description; a failure changes nothing of the instance.
class MorvalenFxplugXPC {
public:
  // How long a render waits for a command queue when every queue of the device is lent out.
  static constexpr std::chrono::milliseconds default_command_queue_wait{10000};

  MorvalenFxplugXPC();
  virtual ~MorvalenFxplugXPC();
  MorvalenFxplugXPC(const MorvalenFxplugXPC&) = delete;
  MorvalenFxplugXPC& operator=(const MorvalenFxplugXPC&) = delete;

  // Host methods.

  // Keeps the API manager (not owned), builds the suite and the default state. False when the
  // suite cannot be built (the reason goes to the system log): the instance cannot serve.
  bool init_with_api_manager(const sdk::APIManager* api_manager);
  bool properties(sdk::PropertyDictionary& properties, sdk::FxError* error) const;
  bool add_parameters(sdk::FxError* error);
  bool parameter_changed(ParamID id, sdk::CMTime time, sdk::FxError* error);
  // The quality is not read.
  bool plugin_state(sdk::DataRef& out, sdk::CMTime time, int quality, sdk::FxError* error);
  bool destination_image_rect(sdk::FxRect& rect, const std::vector<sdk::FxImageTile>& sources,
                              const sdk::FxImageTile& destination, const sdk::DataRef& plugin_state, sdk::CMTime time,
                              sdk::FxError* error) const;
  bool source_tile_rect(sdk::FxRect& source_tile, std::size_t source_index,
                        const std::vector<sdk::FxImageTile>& sources, sdk::FxRect destination_tile,
                        const sdk::FxImageTile& destination, const sdk::DataRef& plugin_state, sdk::CMTime time,
                        sdk::FxError* error) const;
  bool render_destination_image(const sdk::FxImageTile& destination, const std::vector<sdk::FxImageTile>& sources,
                                const sdk::DataRef& plugin_state, sdk::CMTime time, sdk::FxError* error);
  // The classes of a custom parameter's value; nothing for an id that is not a custom pop-up.
  std::optional<std::set<const sdk::CodingClass*>> classes_for_custom_parameter_id(ParamID id) const;
  std::shared_ptr<PopUpButton> create_view_for_parameter_id(ParamID id);

  // The auxiliary application actions.
  void reset_parameters();
  void run_fetcher();
  void run_cubewright();

  // Fills `state` for `time`: default state, each effect's parameters, `enabled` set, and one
  // step of the state processor when either effect is on. False when the host gives no
  // retrieval protocol; `state` is then untouched.
  bool read_state(PluginState& state, sdk::CMTime time);
  // The action of every pop-up view: stores the picked index in the registry and the host.
  void popup_action(PopUpButton& sender);

  const sdk::APIManager* api_manager() const { return api_manager_; }
  void set_api_manager(const sdk::APIManager* api_manager) { api_manager_ = api_manager; }
  void set_command_queue_wait(std::chrono::milliseconds wait) { command_queue_wait_ = wait; }

protected:
  // The suite factory of the product; none here, so a bare instance has no suite.
  virtual std::unique_ptr<SuiteFactory> make_suite_factory() const;

private:
  void init_effect_suite();
  void render(const sdk::FxImageTile& destination, const sdk::FxImageTile& source, const sdk::DataRef& plugin_state);

  std::unique_ptr<EffectSuite> effects_;
  PopUpButtonRegistry custom_param_registry_;
  StateProcessor state_processor_;
  State default_state_;
  std::atomic_flag custom_param_views_synced_;
  const sdk::APIManager* api_manager_ = nullptr;
  std::chrono::milliseconds command_queue_wait_ = default_command_queue_wait;
};

}  // namespace morvalen::fxplug
