#include "host/Driver.h"

#include <stdexcept>
#include <string>

#include "fxplug/plugin/MorvalenUndulaFCP_XPC_v2.h"

namespace morvalen::host {

std::unique_ptr<fxplug::MorvalenFxplugXPC> Driver::make_product_plugin() {
  return std::make_unique<fxplug::MorvalenUndulaFCP_XPC_v2>();
}

Driver::Driver(const PluginFactory& make_plugin) : plugin_(make_plugin()) {
  if (!plugin_ || !plugin_->init_with_api_manager(&api_manager_)) {
    throw std::runtime_error("The effect could not be created");
  }
  sdk::FxError error;
  plugin_->properties(properties_, &error);
  if (!plugin_->add_parameters(&error)) {
    throw std::runtime_error("The effect could not add its parameters: " + describe(error));
  }
}

Driver::~Driver() = default;

std::expected<void, sdk::FxError> Driver::set_parameter(sdk::ParameterID id, ParameterValue value, sdk::CMTime time) {
  if (!store_.set_value(id, std::move(value))) {
    return std::unexpected(sdk::make_error(sdk::ErrorCode::failed, "Unknown parameter or value of the wrong kind"));
  }
  sdk::FxError error;
  if (!plugin_->parameter_changed(id, time, &error)) return std::unexpected(std::move(error));
  return {};
}

std::expected<sdk::DataRef, sdk::FxError> Driver::plugin_state(sdk::CMTime time) {
  sdk::DataRef state;
  sdk::FxError error;
  if (!plugin_->plugin_state(state, time, 0, &error)) return std::unexpected(std::move(error));
  return state;
}

std::expected<void, sdk::FxError> Driver::render(const sdk::FxImageTile& source, const sdk::FxImageTile& destination,
                                                 const sdk::DataRef& state, sdk::CMTime time) {
  const std::vector<sdk::FxImageTile> sources{source};
  sdk::FxError error;
  sdk::FxRect bounds;
  if (!plugin_->destination_image_rect(bounds, sources, destination, state, time, &error)) {
    return std::unexpected(sdk::make_error(sdk::ErrorCode::failed, "The effect gave no destination rectangle"));
  }
  if (!plugin_->render_destination_image(destination, sources, state, time, &error)) {
    return std::unexpected(std::move(error));
  }
  return {};
}

std::string describe(const sdk::FxError& error) {
  return error.localized_description() + " (code " + std::to_string(error.code) + ")";
}

}  // namespace morvalen::host
