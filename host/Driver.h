#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "fxplug/plugin/MorvalenFxplugXPC.h"
#include "fxplug/sdk/Error.h"
#include "host/HostApiManager.h"
#include "host/ParameterStore.h"

namespace morvalen::host {

// The host's side of one effect instance, in this process: what the video editor does with the
// plug-in, in its order. Construction creates the plug-in object with the host's API manager,
// asks its properties and lets it add its parameters; afterwards the host changes parameters
// and, for each frame time, asks the plug-in state and renders with it into a destination tile.
// State reads and renders may run on several threads at once.
class Driver {
public:
  using PluginFactory = std::function<std::unique_ptr<fxplug::MorvalenFxplugXPC>()>;

  // The product's plug-in class.
  static std::unique_ptr<fxplug::MorvalenFxplugXPC> make_product_plugin();

  // Throws std::runtime_error when the plug-in cannot be created or cannot add its parameters.
  explicit Driver(const PluginFactory& make_plugin = make_product_plugin);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  ParameterStore& store() { return store_; }
  const ParameterStore& store() const { return store_; }
  HostApiManager& api_manager() { return api_manager_; }
  fxplug::MorvalenFxplugXPC& plugin() { return *plugin_; }
  const sdk::PropertyDictionary& properties() const { return properties_; }

  // Gives the parameter one value for all times and reports the change at `time`. The store's
  // refusal (an unknown id, a value of the wrong kind) is error 32 "Unknown parameter or value of
  // the wrong kind".
  std::expected<void, sdk::FxError> set_parameter(sdk::ParameterID id, ParameterValue value,
                                                  sdk::CMTime time = sdk::make_time(0, 1));
  std::expected<sdk::DataRef, sdk::FxError> plugin_state(sdk::CMTime time);
  // Renders the frame of `state` from `source` into `destination`, as the host does: it asks
  // the destination's rectangle, which must be the destination's bounds, then the source tile
  // for the whole destination, which must lie within the source, then renders.
  std::expected<void, sdk::FxError> render(const sdk::FxImageTile& source, const sdk::FxImageTile& destination,
                                           const sdk::DataRef& state, sdk::CMTime time);

private:
  ParameterStore store_;
  HostApiManager api_manager_{store_};
  std::unique_ptr<fxplug::MorvalenFxplugXPC> plugin_;
  sdk::PropertyDictionary properties_;
};

// An error of the plug-in as the host reports it: its description, the reason it failed when the
// plug-in gave one, and its code: "Unable to render image (the machine ran out of memory) (code 32)".
std::string describe(const sdk::FxError& error);

}  // namespace morvalen::host
