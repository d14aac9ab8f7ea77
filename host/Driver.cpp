/*
 * Drives one effect plug-in as a host would. The constructor creates and initialises the plug-in
 * and has it add its parameters. set_parameter stores a value and notifies the plug-in, and
 * plugin_state asks for its state at a time. render asks for the destination and source rectangles
 * before rendering. A frame is refused unless the effect's destination rectangle equals the
 * destination image's bounds and each source tile lies inside its source. Failures come back as
 * sdk::FxError values, which describe turns into text.
 */
#include "host/Driver.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "fxplug/plugin/MorvalenUndulaFCP_XPC_v2.h"

namespace morvalen::host {

namespace {

// "(left, bottom)-(right, top)".
std::string describe_rect(const sdk::FxRect& rect) {
  // Four ints of at most 11 characters each plus the 10 fixed characters make at most 54, within
  // the 64 here.
  char text[64];
  std::snprintf(text, sizeof text, "(%d, %d)-(%d, %d)", rect.left, rect.bottom, rect.right, rect.top);
  return text;
}

// The inner rectangle must also be non-empty: (0, 0)-(0, 0) is refused even inside any outer one.
bool contains(const sdk::FxRect& outer, const sdk::FxRect& inner) {
  return inner.left >= outer.left && inner.bottom >= outer.bottom && inner.right <= outer.right &&
         inner.top <= outer.top && inner.left < inner.right && inner.bottom < inner.top;
}

}  // namespace

std::unique_ptr<fxplug::MorvalenFxplugXPC> Driver::make_product_plugin() {
  return std::make_unique<fxplug::MorvalenUndulaFCP_XPC_v2>();
}

// A factory that yields nothing and a plug-in that fails to initialise give the same error. A
// failure to add parameters is thrown with the effect's error described.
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
  // The store is set first, so a value it refuses never reaches the plug-in.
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
  // Builds a message such as "The effect asked for a destination of (0, 0)-(1920, 1080), the
  // host's image is (0, 0)-(1280, 720)".
  const auto refused = [](const std::string& what, const sdk::FxRect& asked, const sdk::FxRect& held) {
    std::string message = "The effect asked for ";
    message.append(what).append(" ").append(describe_rect(asked)).append(", the host's image is ");
    message.append(describe_rect(held));
    return std::unexpected(sdk::make_error(sdk::ErrorCode::failed, message));
  };
  sdk::FxError error;
  sdk::FxRect bounds;
  if (!plugin_->destination_image_rect(bounds, sources, destination, state, time, &error)) {
    return std::unexpected(sdk::make_error(sdk::ErrorCode::failed, "The effect gave no destination rectangle"));
  }
  // The destination was made before the effect was asked: it renders only into an image of the
  // rectangle it names.
  const sdk::FxRect destination_bounds = destination.image_pixel_bounds();
  // Exact equality is required: a larger or smaller rectangle is refused rather than rendered
  // into.
  if (bounds != destination_bounds) return refused("a destination of", bounds, destination_bounds);
  // The whole frame is one tile: each source's tile must lie within that source.
  for (std::size_t index = 0; index < sources.size(); ++index) {
    sdk::FxRect source_tile;
    if (!plugin_->source_tile_rect(source_tile, index, sources, destination_bounds, destination, state, time, &error)) {
      return std::unexpected(sdk::make_error(sdk::ErrorCode::failed, "The effect gave no source tile rectangle"));
    }
    if (!contains(sources[index].image_pixel_bounds(), source_tile)) {
      return refused("a source tile of", source_tile, sources[index].image_pixel_bounds());
    }
  }
  // Reached only once every rectangle check has passed; the effect's own error is passed back
  // unchanged.
  if (!plugin_->render_destination_image(destination, sources, state, time, &error)) {
    return std::unexpected(std::move(error));
  }
  return {};
}

// A description D with reason R and code 3 gives "D (R) (code 3)"; with an empty reason it gives
// "D (code 3)".
std::string describe(const sdk::FxError& error) {
  const std::string reason = error.localized_failure_reason();
  return error.localized_description() + (reason.empty() ? "" : " (" + reason + ")") + " (code " +
         std::to_string(error.code) + ")";
}

}  // namespace morvalen::host
